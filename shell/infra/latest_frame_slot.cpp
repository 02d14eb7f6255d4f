#include "velbra/shell/infra/latest_frame_slot.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

#include "velbra/shell/platform/ui_thread.hpp"

namespace velbra::win32::infra {

struct LatestFrameSlot::State {
  mutable std::mutex lock;       // guards everything but the handler
  contracts::ScreenFrame frame;  // the newest frame, or the buffer the consumer handed back
  bool fresh = false;            // published and not yet taken
  bool wakePending = false;      // a wake-up is posted and has not run
  contracts::FrameStatistics statistics;
  std::function<void()> frameHandler;  // UI thread only
};

namespace {

void wake(const std::weak_ptr<LatestFrameSlot::State>& weak) {
  const auto state = weak.lock();
  if (!state) return;
  {
    std::lock_guard guard(state->lock);
    state->wakePending = false;
  }
  if (state->frameHandler) state->frameHandler();
}

}  // namespace

LatestFrameSlot::LatestFrameSlot(platform::UiThread& uiThread)
    : uiThread_(uiThread), state_(std::make_shared<State>()) {}

LatestFrameSlot::~LatestFrameSlot() = default;

void LatestFrameSlot::publish(std::uint32_t width, std::uint32_t height, std::uint64_t frameNumber,
                              const std::uint32_t* pixels, bool flag) {
  const auto count = static_cast<std::uint64_t>(width) * height;
  bool wakeUi = false;
  {
    std::lock_guard guard(state_->lock);
    auto& stats = state_->statistics;
    ++stats.published;
    if (state_->fresh) ++stats.dropped;
    auto& frame = state_->frame;
    frame.width = width;
    frame.height = height;
    frame.frameNumber = frameNumber;
    frame.flag = flag;
    frame.publishedAt = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    // assign reuses the buffer's capacity and grows it only for a larger frame.
    frame.pixels.assign(pixels, pixels + count);
    state_->fresh = true;
    if (!state_->wakePending) {
      state_->wakePending = true;
      wakeUi = true;
    }
  }
  if (wakeUi) uiThread_.post([weak = std::weak_ptr<State>(state_)] { wake(weak); });
}

bool LatestFrameSlot::takeFrame(contracts::ScreenFrame& frame) {
  std::lock_guard guard(state_->lock);
  if (!state_->fresh) return false;
  std::swap(frame, state_->frame);
  state_->fresh = false;
  ++state_->statistics.consumed;
  return true;
}

void LatestFrameSlot::setFrameHandler(std::function<void()> handler) {
  state_->frameHandler = std::move(handler);
}

contracts::FrameStatistics LatestFrameSlot::statistics() const {
  std::lock_guard guard(state_->lock);
  return state_->statistics;
}

}  // namespace velbra::win32::infra
