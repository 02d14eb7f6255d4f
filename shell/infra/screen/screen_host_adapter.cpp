#include "velbra/shell/infra/screen/screen_host_adapter.hpp"

#include <algorithm>
#include <cmath>

#include "velbra/shell/infra/gamepad_poller.hpp"
#include "velbra/shell/infra/screen/raw_input_capture.hpp"
#include "velbra/shell/platform/key_codes.hpp"
#include "velbra/shell/platform/picture_geometry.hpp"

namespace velbra::win32::infra {

namespace {

constexpr std::uint32_t kPollMs = 16;
constexpr int kFlaggedFramesToEndCapture = 30;
constexpr auto kDoubleRightPress = std::chrono::milliseconds(400);

double roundToHundredths(double x) {
  return std::floor(x * 100.0 + 0.5) / 100.0;
}

}  // namespace

ScreenHostAdapter::ScreenHostAdapter(GlSurface& surface, lumet::ui::WindowId window,
                                     contracts::FrameSource& frames, contracts::ScreenInput& input,
                                     ScreenTimers& timers, ErrorHandler onError,
                                     GlScreenRenderer::Options rendererOptions)
    : frames_(frames), input_(input), timers_(timers), onError_(std::move(onError)) {
  renderer_ = std::make_unique<GlScreenRenderer>(surface, std::move(rendererOptions));
  raw_ = std::make_unique<RawInputCapture>(
      window, [this](const platform::RawKeyEvent& e) { onRawKey(e); },
      [this](const platform::RawMouseEvent& e) { onRawMouse(e); });
  gamepads_ = std::make_unique<GamepadPoller>();
  frames_.setFrameHandler([this] { onFrame(); });
  schedulePoll();
}

ScreenHostAdapter::~ScreenHostAdapter() {
  frames_.setFrameHandler({});
  if (pollTimer_ != 0) timers_.cancelTimer(pollTimer_);
  input_.releaseKeys();
  input_.disconnectGamepads();
}

void ScreenHostAdapter::schedulePoll() {
  pollTimer_ = timers_.startTimer(kPollMs, [this] {
    pollTimer_ = 0;
    input_.gamepads(gamepads_->poll());
    schedulePoll();
  });
}

void ScreenHostAdapter::onFrame() {
  if (!frames_.takeFrame(frame_)) return;
  if (frame_.flag) {
    if (flaggedFrames_ < kFlaggedFramesToEndCapture) {
      ++flaggedFrames_;
      if (flaggedFrames_ == kFlaggedFramesToEndCapture && onCaptureEnd_) onCaptureEnd_();
    }
  } else {
    flaggedFrames_ = 0;
  }
  renderer_->uploadFrame(frame_.pixels.data(), frame_.width, frame_.height);
  renderer_->render();
  if (recordLatency_) {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    latencies_.push_back(static_cast<double>(now - frame_.publishedAt) / 1'000'000.0);
    if (busyTime_) {
      const std::chrono::nanoseconds busy = busyTime_();
      if (lastBusy_)
        uiFrameMs_.push_back(std::chrono::duration<double, std::milli>(busy - *lastBusy_).count());
      lastBusy_ = busy;
    }
  }
}

void ScreenHostAdapter::setBounds(const contracts::ScreenBounds& b) {
  renderer_->setBounds({b.x, b.y, b.width, b.height});
}

void ScreenHostAdapter::setDisplay(int pixelAspect, int fitMode, int filter, int greenMonitor,
                                   int showAllLines) {
  cropLines_ = platform::hiddenLinesPerEdge(showAllLines != 0);
  pixelAspect_ = pixelAspect;
  fitMode_ = fitMode;
  renderer_->setDisplay(pixelAspect, fitMode, filter, greenMonitor, cropLines_);
}

void ScreenHostAdapter::setEffect(int effect) {
  renderer_->setEffect(effect);
}

double ScreenHostAdapter::pictureAspect() const {
  return platform::pictureAspectRatio(pixelAspect_ != 0, cropLines_);
}

void ScreenHostAdapter::setPictureVisible(bool visible) {
  renderer_->setPictureVisible(visible);
}

contracts::FrameStatistics ScreenHostAdapter::frameStatistics() const {
  return frames_.statistics();
}

void ScreenHostAdapter::setOverlay(const std::uint8_t* pixels, int width, int height,
                                   const std::vector<contracts::ScreenBounds>& glass,
                                   int cornerRadius) {
  std::vector<ScreenRect> panels;
  panels.reserve(glass.size());
  for (const auto& g : glass) panels.push_back({g.x, g.y, g.width, g.height});
  renderer_->uploadOverlay(pixels, width, height, panels, cornerRadius);
  if (pixels != nullptr && width > 0 && height > 0) {
    overlayPixels_.assign(
        pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    overlayWidth_ = width, overlayHeight_ = height, overlayRadius_ = cornerRadius;
    overlayGlass_ = std::move(panels);
  } else {
    overlayPixels_.clear();
    overlayGlass_.clear();
    overlayWidth_ = overlayHeight_ = overlayRadius_ = 0;
  }
}

void ScreenHostAdapter::contextRebuilt() {
  renderer_->contextLost();
  if (!overlayPixels_.empty())
    renderer_->uploadOverlay(overlayPixels_.data(), overlayWidth_, overlayHeight_, overlayGlass_,
                             overlayRadius_);
}

contracts::PicturePoint ScreenHostAdapter::mapToPicture(double x, double y) const {
  const ScreenRect bounds = renderer_->screenRect();
  const int lines = platform::kPictureLines - 2 * cropLines_;
  const platform::PictureRect r = platform::fitPictureRect(
      bounds.width, bounds.height, platform::kPictureWidth, lines, pixelAspect_ != 0, fitMode_);
  if (r.width == 0 || r.height <= 0) return {};
  return {roundToHundredths((x - r.x) / r.width * platform::kPictureWidth),
          roundToHundredths((y - r.y) / r.height * lines + cropLines_), true};
}

void ScreenHostAdapter::setKeyboardCapture(int mode) {
  const bool on = mode != 0;
  const bool exclusive = mode == 2;
  if (on == raw_->keyboardRegistered() && exclusive == raw_->keyboardExclusive()) return;
  if (!on)
    input_.releaseKeys();
  else if (!raw_->keyboardRegistered())
    heldModifiers_ = 0;
  shiftMask_ = 0;
  shortcutKeys_.clear();
  raw_->setKeyboard(on, exclusive);
  if (raw_->keyboardRegistered() != on || raw_->keyboardExclusive() != exclusive)
    onError_("设置键盘采集方式失败");
}

bool ScreenHostAdapter::setMouseCapture(bool on) {
  if (on == raw_->mouseCaptured()) return on;
  if (!on) {
    raw_->setMouse(false, 0, 0);
    input_.pointerLeave(0);
    return raw_->mouseCaptured();
  }
  const ScreenRect r = renderer_->screenRect();
  if (r.width < 1) return false;
  rightPressPending_ = false;
  suppressedButtons_ = 0;
  flaggedFrames_ = 0;
  // The pointer is held at the centre of the screen (window coordinates under SDL).
  if (raw_->setMouse(true, r.x + r.width / 2, r.y + r.height / 2)) return true;
  onError_("开启鼠标捕获失败");
  return false;
}

void ScreenHostAdapter::setCommandHandler(std::function<bool(const std::string&)> handler) {
  onCommand_ = std::move(handler);
}

void ScreenHostAdapter::setCaptureEndHandler(std::function<void()> handler) {
  onCaptureEnd_ = std::move(handler);
}

void ScreenHostAdapter::setShortcutHandler(ShortcutHandler handler) {
  onShortcut_ = std::move(handler);
}

bool ScreenHostAdapter::handleRawInput(const lumet::ui::WindowEvent& event) {
  return raw_->handleEvent(event);
}

void ScreenHostAdapter::setLatencyRecording(bool on,
                                            std::function<std::chrono::nanoseconds()> busyTime) {
  recordLatency_ = on;
  busyTime_ = std::move(busyTime);
  lastBusy_.reset();
}

LatencySummary ScreenHostAdapter::latencySummary() const {
  if (latencies_.empty()) return {};
  std::vector<double> sorted = latencies_;
  std::sort(sorted.begin(), sorted.end());
  LatencySummary s;
  s.count = sorted.size();
  double sum = 0;
  for (double v : sorted) sum += v;
  s.averageMs = sum / static_cast<double>(s.count);
  s.p95Ms = sorted[std::min(
      static_cast<std::size_t>(std::floor(0.95 * static_cast<double>(s.count))), s.count - 1)];
  s.maxMs = sorted.back();
  if (!uiFrameMs_.empty()) {
    std::vector<double> ui = uiFrameMs_;
    std::sort(ui.begin(), ui.end());
    s.uiFrames = ui.size();
    s.uiMedianMs = ui[ui.size() / 2];
    s.uiP99Ms =
        ui[std::min(static_cast<std::size_t>(std::floor(0.99 * static_cast<double>(ui.size()))),
                    ui.size() - 1)];
  }
  return s;
}

GlScreenRenderer& ScreenHostAdapter::renderer() {
  return *renderer_;
}
RawInputCapture& ScreenHostAdapter::rawInput() {
  return *raw_;
}

bool ScreenHostAdapter::shortcutTakes(const std::string& code, bool keyUp, int virtualKey) {
  if (code == "ShiftLeft") shiftMask_ = keyUp ? shiftMask_ & ~1u : shiftMask_ | 1u;
  if (code == "ShiftRight") shiftMask_ = keyUp ? shiftMask_ & ~2u : shiftMask_ | 2u;
  if (!raw_->keyboardExclusive() || platform::modifierBitForKeyCode(code) != 0) return false;
  if (shortcutKeys_.count(code)) {
    if (keyUp) shortcutKeys_.erase(code);
    return true;  // repeats and the release of a taken press stay away from the machine
  }
  if (keyUp || virtualKey == 0 || !onShortcut_) return false;
  const auto flags = static_cast<std::uint32_t>(platform::modifierFlagsFromHeldKeys(
      static_cast<int>(heldModifiers_), shiftMask_ != 0 ? 1 : 0));
  if ((flags & 6u) != 0 && onShortcut_(virtualKey, flags)) {
    shortcutKeys_.insert(code);
    return true;
  }
  return false;
}

void ScreenHostAdapter::onRawKey(const platform::RawKeyEvent& event) {
  const auto name = platform::keyCodeFromScanCode(event.makeCode, event.e0, event.e1);
  if (!name) return;
  const std::string code(*name);
  const auto bit = static_cast<std::uint32_t>(platform::modifierBitForKeyCode(code));
  if (bit != 0) heldModifiers_ = event.keyUp ? heldModifiers_ & ~bit : heldModifiers_ | bit;
  if (shortcutTakes(code, event.keyUp, event.virtualKey)) return;
  // Tab, Escape, function keys and chords stay with the window's own key events.
  if (!event.keyUp && !raw_->keyboardExclusive() &&
      platform::isSystemKeyCode(code, heldModifiers_ != 0))
    return;
  input_.key(code, !event.keyUp);
}

void ScreenHostAdapter::onRawMouse(const platform::RawMouseEvent& event) {
  const ScreenRect bounds = renderer_->screenRect();
  const int lines = platform::kPictureLines - 2 * cropLines_;
  const platform::PictureRect r = platform::fitPictureRect(
      bounds.width, bounds.height, platform::kPictureWidth, lines, pixelAspect_ != 0, fitMode_);
  const bool scaled = r.width != 0 && r.height != 0;
  const double sx = scaled ? static_cast<double>(platform::kPictureWidth) / r.width : 0;
  const double sy = scaled ? static_cast<double>(lines) / r.height : 0;

  const std::uint32_t h = suppressedButtons_;
  suppressedButtons_ = h & ~event.releasedButtons;
  const std::uint32_t held = event.heldButtons & ~h;
  if ((event.dx != 0 || event.dy != 0) && scaled)
    input_.pointerMotion(contracts::kPointerMove, event.dx * sx, event.dy * sy, held, 0);
  if (event.pressedButtons != 0) {
    if ((event.pressedButtons & platform::kRawButtonMiddle) && onCommand_ &&
        onCommand_("MiddleClick")) {
      suppressedButtons_ |= platform::kRawButtonMiddle;
      return;
    }
    if (event.pressedButtons & platform::kRawButtonRight) {
      // Judged by the presses' own times: a program busy between reading them (a slow frame,
      // a machine short of cores) must not split a quick double click in two.
      const bool twice =
          rightPressPending_ && event.serverTime == lastRightPressServerTime_ &&
          event.time - lastRightPress_ <= static_cast<std::uint32_t>(kDoubleRightPress.count());
      rightPressPending_ = !twice;
      lastRightPress_ = event.time;
      lastRightPressServerTime_ = event.serverTime;
      if (twice && onCommand_ && onCommand_("RightDoubleClick")) {
        suppressedButtons_ |= platform::kRawButtonRight;
        return;
      }
    }
    input_.pointerMotion(contracts::kPointerButtonsDown, 0, 0, held, 0);
  }
  if ((event.releasedButtons & ~h) != 0)
    input_.pointerMotion(contracts::kPointerButtonsUp, 0, 0, held, 0);
  if (event.wheel != 0) input_.pointerMotion(contracts::kPointerWheel, 0, 0, held, -event.wheel);
}

}  // namespace velbra::win32::infra
