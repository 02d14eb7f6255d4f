#include "velbra/shell/ui/screen_widget.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "lumet/ui/host.hpp"
#include "lumet/ui/offscreen_surface.hpp"
#include "lumet/ui/root.hpp"
#include "lumet/ui/icon_ids.hpp"

namespace velbra::win32::ui {

namespace icon = lumet::ui::icon;

namespace {

constexpr lumet::ui::Color kOverlayText = 0xFFEBEBEB;
constexpr char kDefaultMouseHint[] = "点击捕获鼠标，双击右键释放";
constexpr char kKeyboardHint[] = "键盘已被机器独占，仅 Ctrl、Alt 组合快捷键有效";

lumet::ui::TextStyle overlayStyle(double size, int weight, bool wrap) {
  lumet::ui::TextStyle style;
  style.size = size;
  style.weight = weight;
  style.color = kOverlayText;
  style.wrap = wrap;
  return style;
}

long roundAway(double v) {
  return std::lround(v);
}

// DIPs to whole device pixels, rounding each edge; empty when the rectangle has no pixel.
contracts::ScreenBounds devicePixels(const lumet::ui::Rect& r, double s) {
  const long x0 = roundAway(s * r.x), y0 = roundAway(s * r.y);
  const long x1 = roundAway(s * (r.x + r.width)), y1 = roundAway(s * (r.y + r.height));
  if (x0 >= x1 || y0 >= y1) return {};
  return {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
          static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
}

std::uint32_t buttonBit(int button) {
  switch (button) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

ScreenOverlayView::ScreenOverlayView(int status, std::string mouseHint, bool keyboardHint,
                                     std::vector<std::string> notices, std::string fpsText)
    : status_(status),
      mouseHint_(std::move(mouseHint)),
      keyboardHint_(keyboardHint),
      notices_(std::move(notices)),
      fpsText_(std::move(fpsText)) {}

std::vector<OverlayBox> ScreenOverlayView::layoutBoxes() {
  std::vector<OverlayBox> boxes;
  if (!host()) return boxes;
  const lumet::ui::Rect& b = bounds_;
  std::vector<std::string> lines = notices_;
  if (keyboardHint_) lines.emplace_back(kKeyboardHint);
  if (!mouseHint_.empty()) lines.push_back(mouseHint_);
  const lumet::ui::TextStyle style = overlayStyle(16, 400, true);
  double baseline = b.y + b.height - 8;
  std::vector<OverlayBox> hints;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const lumet::ui::Size t = host()->measureText(*it, style, std::max(b.width - 32, 0.0));
    const double w = t.width + 16, h = t.height + 12;
    hints.push_back({{b.x + b.width - 8 - w, baseline - h, w, h}, *it, t});
    baseline -= h + 6;
  }
  if (!fpsText_.empty()) {
    const lumet::ui::Size t = host()->measureText(fpsText_, overlayStyle(16, 400, false), 0);
    const double w = t.width + 16;
    boxes.push_back({{b.x + b.width - 8 - w, b.y + 8, w, t.height + 12}, fpsText_, t});
  }
  boxes.insert(boxes.end(), hints.rbegin(), hints.rend());
  return boxes;
}

std::vector<lumet::ui::Rect> ScreenOverlayView::glassRects() {
  std::vector<lumet::ui::Rect> rects;
  for (const OverlayBox& box : layoutBoxes()) rects.push_back(box.rect);
  return rects;
}

void ScreenOverlayView::paintStatus(lumet::ui::Canvas& canvas) {
  const lumet::ui::Rect& b = bounds_;
  const bool paused = status_ == 3;
  canvas.fillRectSnapped(b, paused ? 0x8C000000 : 0xFF000000);
  const char* title = status_ == 1 ? "未开机" : status_ == 2 ? "已断电" : "已暂停";
  const lumet::ui::TextStyle titleStyle = [] {
    auto s = overlayStyle(16, 600, false);
    s.align = 1;
    return s;
  }();
  const lumet::ui::TextStyle hintStyle = [] {
    auto s = overlayStyle(11, 400, false);
    s.align = 1;
    return s;
  }();
  const std::string hint = status_ == 2 ? "点系统栏的“运行”，按“开机”，或按 Ctrl+F9" : "";
  const double titleHeight = host()->measureText(title, titleStyle, 0).height;
  const double hintHeight = hint.empty() ? 0 : host()->measureText(hint, hintStyle, 0).height;
  const double block = titleHeight + 40 + (hint.empty() ? 0 : hintHeight + 8);
  const double top = b.y + (b.height - block) * 0.5;
  canvas.drawIcon(paused ? icon::kPlayerPause : icon::kPower,
                  {b.x + (b.width - 32) * 0.5, top, 32, 32}, kOverlayText, 1.0, kOverlayText);
  canvas.drawText(title, {b.x, top + 40, b.width, titleHeight}, titleStyle, 0);
  if (!hint.empty())
    canvas.drawText(hint, {b.x, top + 40 + titleHeight + 8, b.width, hintHeight}, hintStyle, 0);
}

void ScreenOverlayView::paint(lumet::ui::Canvas& canvas) {
  if (!host()) return;
  if (status_ != 0) paintStatus(canvas);
  const lumet::ui::TextStyle style = overlayStyle(16, 400, true);
  for (const OverlayBox& box : layoutBoxes()) {
    canvas.drawBox(box.rect, lumet::ui::BoxStyle{0x80000000, 6, 0, 0});
    canvas.drawText(box.text,
                    {box.rect.x + 8, box.rect.y + 6, box.textSize.width + 1, box.textSize.height},
                    style, 0);
  }
}

ScreenWidget::ScreenWidget(contracts::RuntimeModel& model, contracts::ScreenHost& host,
                           contracts::ScreenInput& input)
    : model_(model), host_(host), input_(input) {
  view_ = model_.view();
  lastBootCount_ = view_.resetSerial;
  unsubscribe_ = model_.subscribe([this] { rebuild(); });
  model_.setFocusHandler([this] { takeFocus(); });
  model_.setReleaseMouseHandler([this] { releaseMouse(); });
  host_.setCaptureEndHandler([this] { releaseMouse(); });
  applyDisplay();
  host_.setPictureVisible(false);
}

ScreenWidget::~ScreenWidget() {
  if (unsubscribe_) std::exchange(unsubscribe_, {})();
  model_.setFocusHandler({});
  model_.setReleaseMouseHandler({});
  host_.setCaptureEndHandler({});
  stopTimer(hintTimer_);
  stopTimer(fpsTimer_);
  host_.setKeyboardCapture(0);
  host_.setMouseCapture(false);
  host_.setOverlay(nullptr, 0, 0, {}, 0);
  host_.setBounds({});
}

double ScreenWidget::now() const {
  if (clock_) return clock_();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool ScreenWidget::powered() const {
  return view_.runState == contracts::RunState::paused ||
         view_.runState == contracts::RunState::running;
}

void ScreenWidget::stopTimer(unsigned& id) {
  if (id != 0 && host()) host()->stopTimer(id);
  id = 0;
}

void ScreenWidget::setEdgeInset(double dips) {
  if (dips == edgeInset_) return;  // a stored NaN never compares equal
  edgeInset_ = dips;
  placePicture();
}

void ScreenWidget::setFullScreen(bool on) {
  if (on == fullScreen_) return;
  fullScreen_ = on;
  applyDisplay();
  placePicture();
}

void ScreenWidget::setWindowActive(bool active) {
  if (active == windowActive_) return;
  windowActive_ = active;
  const bool pending = std::exchange(capturePending_, false);
  applyKeyboardCapture();
  if (active && pending && focused() && view_.mouseCapture && powered()) captureMouse();
}

void ScreenWidget::takeFocus() {
  if (host()) host()->setFocus(this, 0);
}

void ScreenWidget::rebuild() {
  const contracts::RuntimeView old = std::exchange(view_, model_.view());
  applyDisplay();
  host_.setPictureVisible(powered());
  if (!view_.mouseCapture || !powered()) {
    capturePending_ = false;
    if (mouseCaptured_) releaseMouse();
  }
  updateHints();
  applyKeyboardCapture();
  updateFpsState();
  if (old.display.aspect == view_.display.aspect &&
      old.display.showAllLines == view_.display.showAllLines &&
      old.display.fullScreen == view_.display.fullScreen)
    refreshOverlay();
  else
    placePicture();
}

void ScreenWidget::applyDisplay() {
  const contracts::DisplaySettings& d = view_.display;
  const int fit = fullScreen_ && d.fullScreen == contracts::FullScreenFit::stretch
                      ? 2
                      : static_cast<int>(d.scaling);
  host_.setDisplay(static_cast<int>(d.aspect), fit, static_cast<int>(d.filter),
                   static_cast<int>(d.screenColor), d.showAllLines ? 1 : 0);
  host_.setEffect(static_cast<int>(d.tvEffect));
}

void ScreenWidget::layout(const lumet::ui::Rect& rect) {
  Widget::layout(rect);
  placePicture();
  updateFpsState();
}

void ScreenWidget::placePicture() {
  if (!host()) return;
  const double s = host()->scale();
  const lumet::ui::Rect& b = bounds_;
  double left = b.x, available = b.width;
  if (!fullScreen_ && edgeInset_ > 0) {
    const double inset = std::max(std::ceil(edgeInset_ * s - 0.000001), 1.0) / s;
    left = std::max(inset, b.x);
    const double right = std::min(host()->size().width - inset, b.x + b.width);
    available = std::max(right - left, 0.0);
  }
  double width = 0, height = 0;
  if (fullScreen_ && view_.display.fullScreen == contracts::FullScreenFit::stretch) {
    width = available;
    height = b.height;
  } else {
    const double a = host_.pictureAspect();
    width = std::min(a * b.height, available);
    height = a > 0 ? width / a : 0;
  }
  width = std::max(width, 0.0);
  height = std::max(height, 0.0);
  pictureRect_ = {left + (available - width) * 0.5, b.y + (b.height - height) * 0.5, width, height};
  picturePixels_ = devicePixels(pictureRect_, s);
  host_.setBounds(picturePixels_);
  refreshOverlay();
  requestRedraw();
}

void ScreenWidget::paint(lumet::ui::Canvas& canvas) {
  // Full screen puts black bars beside a fitted picture, not the window's background.
  if (fullScreen_ && bounds_.width > 0 && bounds_.height > 0)
    canvas.fillRectSnapped(bounds_, 0xFF000000);
  else if (pictureRect_.width > 0 && pictureRect_.height > 0)
    canvas.fillRectSnapped(pictureRect_, 0xFF000000);
}

int ScreenWidget::wantedKeyboardMode() const {
  if (!focused() || !windowActive_) return 0;
  return view_.machineKeyboard ? 2 : 1;
}

void ScreenWidget::applyKeyboardCapture() {
  const int mode = wantedKeyboardMode();
  if (mode != keyboardMode_) {
    keyboardMode_ = mode;
    host_.setKeyboardCapture(mode);
  }
  if (mode == 0 && mouseCaptured_) releaseMouse();
  if (!focused()) capturePending_ = false;
}

void ScreenWidget::releaseMouse() {
  capturePending_ = false;
  host_.setMouseCapture(false);
  if (mouseCaptured_) input_.pointerLeave(0);
  mouseCaptured_ = false;
  heldButtons_ = 0;
}

void ScreenWidget::captureMouse() {
  capturePending_ = false;
  mouseCaptured_ = host_.setMouseCapture(true);
  if (mouseCaptured_) {
    input_.pointerMotion(contracts::kPointerMove, 0.0, 0.0, 0, 0.0);
    showCaptureHint();
  }
}

bool ScreenWidget::mapEvent(const lumet::ui::MouseEvent& e, contracts::PicturePoint& out) const {
  if (!host()) return false;
  const double s = host()->scale();
  out =
      host_.mapToPicture(e.position.x * s - picturePixels_.x, e.position.y * s - picturePixels_.y);
  return out.valid;
}

bool ScreenWidget::onMouseDown(const lumet::ui::MouseEvent& e) {
  if (mouseCaptured_) return true;
  takeFocus();
  if (view_.mouseCapture) {
    // A machine that is off has no use for the mouse: the pointer stays free for the menus.
    if (!powered()) return true;
    // Taken now, the capture would end at once for a window that is not active.
    if (!windowActive_)
      capturePending_ = true;
    else
      captureMouse();
    return true;
  }
  contracts::PicturePoint p;
  if (!mapEvent(e, p)) return true;
  heldButtons_ |= buttonBit(e.button);
  if (host()) host()->setCapture(this);
  input_.pointer(contracts::kPointerButtonsDown, p.x, p.y, heldButtons_, 0);
  return true;
}

bool ScreenWidget::onMouseUp(const lumet::ui::MouseEvent& e) {
  if (mouseCaptured_ || view_.mouseCapture) return true;
  heldButtons_ &= ~buttonBit(e.button);
  contracts::PicturePoint p;
  if (mapEvent(e, p)) input_.pointer(contracts::kPointerButtonsUp, p.x, p.y, heldButtons_, 0);
  if (heldButtons_ == 0 && host()) host()->releaseCapture(this);
  return true;
}

bool ScreenWidget::onMouseMove(const lumet::ui::MouseEvent& e) {
  pointerInside_ = true;
  if (mouseCaptured_ || view_.mouseCapture) return true;
  contracts::PicturePoint p;
  if (mapEvent(e, p)) input_.pointer(contracts::kPointerMove, p.x, p.y, heldButtons_, 0);
  return true;
}

bool ScreenWidget::onWheel(const lumet::ui::MouseEvent& e) {
  if (mouseCaptured_ || view_.mouseCapture) return true;
  contracts::PicturePoint p;
  // The toolkit counts notches away from the user as positive; the machine the other way.
  if (mapEvent(e, p))
    input_.pointer(contracts::kPointerWheel, p.x, p.y, heldButtons_, -e.wheelDelta);
  return true;
}

void ScreenWidget::onStateChanged() {
  requestRedraw();
  applyKeyboardCapture();
  if (!hovered() && pointerInside_ && heldButtons_ == 0 && !mouseCaptured_) {
    pointerInside_ = false;
    if (!view_.mouseCapture) input_.pointerLeave(0);
  }
}

void ScreenWidget::updateHints() {
  const bool bootChanged = view_.resetSerial != lastBootCount_;
  lastBootCount_ = view_.resetSerial;
  bool newlyShown = false;

  const bool mouse = view_.mouseCapture && powered();
  if (mouse != mouseHintCondition_ || (bootChanged && mouse)) {
    mouseHintCondition_ = mouseHintShown_ = mouse;
    mouseHintText_ = !mouse                 ? std::string()
                     : captureHintProvider_ ? captureHintProvider_()
                                            : std::string(kDefaultMouseHint);
    newlyShown |= mouse;
  }
  const bool keyboard = view_.machineKeyboard && powered();
  if (keyboard != keyboardHintCondition_ || (bootChanged && keyboard)) {
    keyboardHintCondition_ = keyboardHintShown_ = keyboard;
    newlyShown |= keyboard;
  }
  if (view_.padNotes != notices_ || (bootChanged && !view_.padNotes.empty())) {
    notices_ = view_.padNotes;
    noticesShown_ = !notices_.empty();
    newlyShown |= noticesShown_;
  }
  if (newlyShown) {
    stopTimer(hintTimer_);
    if (host()) hintTimer_ = host()->startTimer(this, kHintMs);
  } else if (!mouseHintShown_ && !keyboardHintShown_ && !noticesShown_) {
    stopTimer(hintTimer_);
  }
}

// The pointer has just gone: the hint says again how to get it back.
void ScreenWidget::showCaptureHint() {
  mouseHintShown_ = true;
  mouseHintText_ = captureHintProvider_ ? captureHintProvider_() : std::string(kDefaultMouseHint);
  stopTimer(hintTimer_);
  if (host()) hintTimer_ = host()->startTimer(this, kHintMs);
  refreshOverlay();
}

void ScreenWidget::updateFpsState() {
  if (!host()) return;
  if (view_.showFps) {
    if (fpsTimer_ != 0) return;
    fpsFrames_ = host_.frameStatistics().published;
    fpsTime_ = now();
    fpsText_ = "-- FPS";
    fpsTimer_ = host()->startTimer(this, kFpsMs);
    refreshOverlay();
    return;
  }
  stopTimer(fpsTimer_);
  if (!fpsText_.empty()) {
    fpsText_.clear();
    refreshOverlay();
  }
}

void ScreenWidget::onTimer(unsigned id) {
  if (id != 0 && id == hintTimer_) {
    hintTimer_ = 0;
    mouseHintShown_ = keyboardHintShown_ = noticesShown_ = false;
    refreshOverlay();
    return;
  }
  if (id == 0 || id != fpsTimer_) return;
  fpsTimer_ = 0;
  const double t = now();
  const std::uint64_t frames = host_.frameStatistics().published;
  if (t - fpsTime_ > 0)
    fpsText_ =
        std::to_string(std::lround(static_cast<double>(frames - fpsFrames_) / (t - fpsTime_))) +
        " FPS";
  fpsFrames_ = frames;
  fpsTime_ = t;
  if (view_.showFps && host()) fpsTimer_ = host()->startTimer(this, kFpsMs);
  refreshOverlay();
}

void ScreenWidget::clearOverlay() {
  host_.setOverlay(nullptr, 0, 0, {}, 0);
}

void ScreenWidget::refreshOverlay() {
  if (!host()) return;
  const double s = host()->scale();
  OverlayContent content;
  switch (view_.runState) {
    case contracts::RunState::noMachine:
      content.status = 1;
      break;
    case contracts::RunState::off:
      content.status = 2;
      break;
    case contracts::RunState::paused:
      content.status = 3;
      break;
    default:
      content.status = 0;
      break;
  }
  if (mouseHintShown_) content.mouseHint = mouseHintText_;
  content.keyboard = keyboardHintShown_;
  if (noticesShown_) content.notices = notices_;
  if (view_.showFps) content.fps = fpsText_;
  content.width = picturePixels_.width;
  content.height = picturePixels_.height;
  content.scale = s;
  if (overlayValid_ && content == overlayCache_) return;
  overlayCache_ = content;
  overlayValid_ = true;

  const bool anything = content.status != 0 || !content.mouseHint.empty() || content.keyboard ||
                        !content.notices.empty() || !content.fps.empty();
  if (!anything || content.width <= 0 || content.height <= 0) {
    clearOverlay();
    return;
  }
  try {
    const lumet::ui::Size size{content.width / s, content.height / s};
    lumet::ui::Root root(lumet::ui::ThemeName::Dark, s);
    auto overlay = std::make_unique<ScreenOverlayView>(
        content.status, content.mouseHint, content.keyboard, content.notices, content.fps);
    ScreenOverlayView* view = overlay.get();
    root.setContent(std::move(overlay));
    root.setSize(size);
    lumet::ui::OffscreenSurface surface = lumet::ui::OffscreenSurface::create(size, s);
    ++overlayRenders_;
    if (!surface.render([&](lumet::ui::Canvas& canvas) { root.paint(canvas); }, 0)) {
      clearOverlay();
      return;
    }
    std::vector<contracts::ScreenBounds> glass;
    for (const lumet::ui::Rect& r : view->glassRects())
      if (const contracts::ScreenBounds px = devicePixels(r, s); px.width > 0) glass.push_back(px);
    const std::vector<std::uint8_t> pixels = surface.readPixels();
    if (pixels.empty()) {
      clearOverlay();
      return;
    }
    host_.setOverlay(pixels.data(), static_cast<int>(surface.width()),
                     static_cast<int>(surface.height()), glass, static_cast<int>(roundAway(6 * s)));
  } catch (const std::exception&) {
    clearOverlay();
  }
}

}  // namespace velbra::win32::ui
