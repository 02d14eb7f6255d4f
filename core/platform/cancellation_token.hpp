#pragma once
// One per accepted request: copies share the flag, so whoever holds a copy can cancel and
// every handler reading its own copy sees it.

#include <atomic>
#include <memory>

namespace velbra::platform {

class CancellationToken {
 public:
  CancellationToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}

  bool cancelled() const noexcept { return flag_->load(std::memory_order_acquire); }
  void cancel() const noexcept { flag_->store(true, std::memory_order_release); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

// CoreError "core.cancelled" "请求已取消" when the token is set.
void throwIfCancelled(const CancellationToken& token);

}  // namespace velbra::platform
