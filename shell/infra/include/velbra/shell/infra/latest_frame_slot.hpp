#pragma once
// The mailbox between the core's frames and the screen: keeps only the newest frame and wakes the
// UI thread with at most one wake-up in flight, so a slow UI drops frames instead of queueing
// them. The consumer swaps buffers with the slot, so steady state allocates nothing.

#include <cstdint>
#include <functional>
#include <memory>

#include "velbra/shell/contracts/frame_source.hpp"

namespace velbra::win32::platform {
class UiThread;
}

namespace velbra::win32::infra {

class LatestFrameSlot final : public contracts::FrameSource {
 public:
  explicit LatestFrameSlot(platform::UiThread& uiThread);
  ~LatestFrameSlot() override;
  LatestFrameSlot(const LatestFrameSlot&) = delete;
  LatestFrameSlot& operator=(const LatestFrameSlot&) = delete;

  // The simulation thread; `pixels` holds width * height pixels and is only read here.
  void publish(std::uint32_t width, std::uint32_t height, std::uint64_t frameNumber,
               const std::uint32_t* pixels, bool flag);

  // UI thread.
  bool takeFrame(contracts::ScreenFrame& frame) override;
  void setFrameHandler(std::function<void()> handler) override;
  contracts::FrameStatistics statistics() const override;

  struct State;

 private:
  platform::UiThread& uiThread_;
  std::shared_ptr<State> state_;
};

}  // namespace velbra::win32::infra
