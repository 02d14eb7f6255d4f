#pragma once
// The one way for any thread to get work done on the UI thread, and the shell's one-shot timers,
// over the toolkit's event loop. Closures and timers still pending when the dispatcher goes are
// dropped unrun, even though the loop itself may live on.

#include <cstdint>
#include <functional>
#include <memory>

#include "velbra/shell/platform/one_shot_timers.hpp"

namespace lumet::ui {
class EventLoop;
}

namespace velbra::win32::platform {

class UiThread final : public OneShotTimers {
 public:
  // On the UI thread, which runs `loop`; the loop outlives the dispatcher.
  explicit UiThread(lumet::ui::EventLoop& loop);
  ~UiThread() override;
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // Any thread. Never runs the closure inline: it runs in a later batch on the UI thread, in
  // posting order. A closure that throws is reported through the loop and the batch goes on.
  void post(std::function<void()> closure);
  // UI thread. One-shot; ids from 1, each id once (until the counter wraps).
  std::uint32_t startTimer(std::uint32_t delayMs, std::function<void()> closure) override;
  // UI thread. Unknown, fired and cancelled ids do nothing.
  void cancelTimer(std::uint32_t id) override;

  struct State;

 private:
  lumet::ui::EventLoop& loop_;
  std::shared_ptr<State> state_;
};

}  // namespace velbra::win32::platform
