#pragma once
// The emulator screen as the shell's screen widget drives it: the GL renderer, frames from the
// latest-frame slot, raw keyboard and mouse while captured (with the middle-click and right
// double-click gestures and Control/Alt shortcuts handed to the shell), and the gamepads polled
// every 16 ms. UI thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lumet/ui/window_event.hpp"
#include "velbra/shell/contracts/frame_source.hpp"
#include "velbra/shell/contracts/screen_host.hpp"
#include "velbra/shell/contracts/screen_input.hpp"
#include "velbra/shell/infra/screen/gl_screen_renderer.hpp"
#include "velbra/shell/platform/one_shot_timers.hpp"
#include "velbra/shell/platform/raw_input.hpp"

namespace velbra::win32::infra {

class GamepadPoller;
class RawInputCapture;

// The UI thread's one-shot timers (the dispatcher's startTimer and cancelTimer).
// The UI thread's one-shot timers, as the stores take them (`UiThread` is one).
using ScreenTimers = platform::OneShotTimers;

struct LatencySummary {
  std::uint64_t count = 0;
  double averageMs = 0;
  double p95Ms = 0;
  double maxMs = 0;
  // The UI thread's busy time between one frame's arrival and the next (the loop's own figure,
  // given to setLatencyRecording): everything it did for that frame and around it.
  std::uint64_t uiFrames = 0;
  double uiMedianMs = 0;
  double uiP99Ms = 0;
};

class ScreenHostAdapter : public contracts::ScreenHost {
 public:
  using ErrorHandler = std::function<void(const std::string&)>;
  // Shortcut: (virtual-key code, flags 1 Shift, 2 Control, 4 Alt) -> taken.
  using ShortcutHandler = std::function<bool(int, std::uint32_t)>;

  // Renderer creation errors leave as exceptions.
  ScreenHostAdapter(GlSurface& surface, lumet::ui::WindowId window, contracts::FrameSource& frames,
                    contracts::ScreenInput& input, ScreenTimers& timers, ErrorHandler onError,
                    GlScreenRenderer::Options rendererOptions = {});
  ~ScreenHostAdapter() override;

  void setBounds(const contracts::ScreenBounds& bounds) override;
  void setDisplay(int pixelAspect, int fitMode, int filter, int greenMonitor,
                  int showAllLines) override;
  void setEffect(int effect) override;
  double pictureAspect() const override;
  void setPictureVisible(bool visible) override;
  contracts::FrameStatistics frameStatistics() const override;
  void setOverlay(const std::uint8_t* pixels, int width, int height,
                  const std::vector<contracts::ScreenBounds>& glass, int cornerRadius) override;
  contracts::PicturePoint mapToPicture(double x, double y) const override;
  void setKeyboardCapture(int mode) override;
  bool setMouseCapture(bool on) override;
  void setCommandHandler(std::function<bool(const std::string&)> handler) override;
  void setCaptureEndHandler(std::function<void()> handler) override;

  void setShortcutHandler(ShortcutHandler handler);
  // The host window's event filter; true when the capture took the event.
  bool handleRawInput(const lumet::ui::WindowEvent& event);
  // `busyTime`, when given, is the UI thread's loop busy time so far.
  void setLatencyRecording(bool on, std::function<std::chrono::nanoseconds()> busyTime = {});
  LatencySummary latencySummary() const;

  // The host window made its GL context again (a graphics reset, or the first show at another
  // size than the window was made with): the renderer's objects are gone. The last overlay is
  // put back at once, as the screen widget sends one only when its content changes.
  void contextRebuilt();

  GlScreenRenderer& renderer();
  RawInputCapture& rawInput();

 private:
  void schedulePoll();
  void onFrame();
  void onRawKey(const platform::RawKeyEvent& event);
  void onRawMouse(const platform::RawMouseEvent& event);
  bool shortcutTakes(const std::string& code, bool keyUp, int virtualKey);

  contracts::FrameSource& frames_;
  contracts::ScreenInput& input_;
  ScreenTimers& timers_;
  ErrorHandler onError_;
  std::unique_ptr<GlScreenRenderer> renderer_;
  std::unique_ptr<RawInputCapture> raw_;
  std::unique_ptr<GamepadPoller> gamepads_;
  contracts::ScreenFrame frame_;
  std::vector<std::uint8_t> overlayPixels_;
  int overlayWidth_ = 0, overlayHeight_ = 0, overlayRadius_ = 0;
  std::vector<ScreenRect> overlayGlass_;
  int pixelAspect_ = 1, fitMode_ = 0, cropLines_ = 0;
  std::uint32_t heldModifiers_ = 0;
  std::function<bool(const std::string&)> onCommand_;
  std::function<void()> onCaptureEnd_;
  int flaggedFrames_ = 0;
  ShortcutHandler onShortcut_;
  std::uint32_t shiftMask_ = 0;
  std::set<std::string> shortcutKeys_;
  std::uint32_t lastRightPress_ = 0;  // the press's own time (RawMouseEvent::time)
  bool lastRightPressServerTime_ = false;
  bool rightPressPending_ = false;
  std::uint32_t suppressedButtons_ = 0;
  std::uint32_t pollTimer_ = 0;
  bool recordLatency_ = false;
  std::vector<double> latencies_;
  std::function<std::chrono::nanoseconds()> busyTime_;
  std::optional<std::chrono::nanoseconds> lastBusy_;
  std::vector<double> uiFrameMs_;
};

}  // namespace velbra::win32::infra
