#include "bootstrap/host/core_frames.hpp"

#include <utility>

namespace velbra::bootstrap {

void CoreFrames::deliver(const platform::FrameView& frame) {
  std::shared_ptr<const Callback> callback;
  {
    std::lock_guard guard(lock_);
    callback = callback_;
  }
  if (callback) (*callback)(frame);
}

void CoreFrames::setCallback(Callback callback) {
  auto next = callback ? std::make_shared<const Callback>(std::move(callback)) : nullptr;
  std::shared_ptr<const Callback> old;
  {
    std::lock_guard guard(lock_);
    old = std::exchange(callback_, std::move(next));
  }
}

}  // namespace velbra::bootstrap
