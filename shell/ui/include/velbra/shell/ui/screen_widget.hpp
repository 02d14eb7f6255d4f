#pragma once
// The main window's display area. The picture itself is drawn by the screen presenter; this
// widget places the presenter's rectangle (the picture's aspect, fitted and centred), configures
// it from the runtime view, forwards the free mouse over the picture to the machine, decides when
// the mouse and the keyboard are captured, keeps the FPS counter, and composes the overlay (status
// card, hint boxes, FPS box) that the presenter blends over the picture. UI thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lumet/ui/widget.hpp"
#include "velbra/shell/contracts/runtime_model.hpp"
#include "velbra/shell/contracts/screen_host.hpp"
#include "velbra/shell/contracts/screen_input.hpp"

namespace velbra::win32::ui {

// One text box of the overlay, in DIPs.
struct OverlayBox {
  lumet::ui::Rect rect;
  std::string text;
  lumet::ui::Size textSize;
};

// The overlay's content, drawn off screen once per change and thrown away.
class ScreenOverlayView : public lumet::ui::Widget {
 public:
  // status: 0 none, 1 no machine, 2 powered off, 3 paused.
  ScreenOverlayView(int status, std::string mouseHint, bool keyboardHint,
                    std::vector<std::string> notices, std::string fpsText);

  // The boxes (FPS first, then the hints top to bottom) for the current bounds.
  std::vector<OverlayBox> layoutBoxes();
  std::vector<lumet::ui::Rect> glassRects();

  void paint(lumet::ui::Canvas& canvas) override;

 private:
  void paintStatus(lumet::ui::Canvas& canvas);

  int status_;
  std::string mouseHint_;
  bool keyboardHint_;
  std::vector<std::string> notices_;
  std::string fpsText_;
};

class ScreenWidget : public lumet::ui::Widget {
 public:
  static constexpr unsigned kHintMs = 4000;
  static constexpr unsigned kFpsMs = 1000;

  ScreenWidget(contracts::RuntimeModel& model, contracts::ScreenHost& host,
               contracts::ScreenInput& input);
  ~ScreenWidget() override;

  void setEdgeInset(double dips);
  void setFullScreen(bool on);
  void setWindowActive(bool active);
  void takeFocus();
  void setCaptureHintProvider(std::function<std::string()> provider) {
    captureHintProvider_ = std::move(provider);
  }
  // Tests and benchmarks replace the monotonic clock (seconds).
  void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

  lumet::ui::Size measure(const lumet::ui::Size& available) override { return available; }
  void layout(const lumet::ui::Rect& rect) override;
  bool isFocusable() override { return true; }
  bool isTabStop() override { return true; }
  bool stretchesX() override { return true; }
  bool stretchesY() override { return true; }
  void paint(lumet::ui::Canvas& canvas) override;
  bool onMouseDown(const lumet::ui::MouseEvent& e) override;
  bool onMouseUp(const lumet::ui::MouseEvent& e) override;
  bool onMouseMove(const lumet::ui::MouseEvent& e) override;
  bool onWheel(const lumet::ui::MouseEvent& e) override;
  bool onKeyDown(const lumet::ui::KeyEvent&) override { return false; }
  bool onKeyUp(const lumet::ui::KeyEvent&) override { return false; }
  bool onChar(unsigned) override { return false; }
  void onStateChanged() override;
  void onTimer(unsigned id) override;

  // What the tests read.
  const lumet::ui::Rect& pictureRect() const { return pictureRect_; }
  const contracts::ScreenBounds& picturePixels() const { return picturePixels_; }
  bool mouseCaptured() const { return mouseCaptured_; }
  bool mouseCapturePending() const { return capturePending_; }
  int keyboardMode() const { return keyboardMode_; }
  const std::string& fpsText() const { return fpsText_; }
  bool mouseHintShown() const { return mouseHintShown_; }
  bool keyboardHintShown() const { return keyboardHintShown_; }
  bool noticesShown() const { return noticesShown_; }
  int overlayRenders() const { return overlayRenders_; }

 private:
  struct OverlayContent {
    int status = 0;
    std::string mouseHint;
    bool keyboard = false;
    std::vector<std::string> notices;
    std::string fps;
    int width = 0, height = 0;
    double scale = 0;
    bool operator==(const OverlayContent&) const = default;
  };

  bool powered() const;
  void rebuild();
  void applyDisplay();
  void placePicture();
  void applyKeyboardCapture();
  int wantedKeyboardMode() const;
  void releaseMouse();
  void captureMouse();
  void updateHints();
  void showCaptureHint();
  void updateFpsState();
  void refreshOverlay();
  void clearOverlay();
  void stopTimer(unsigned& id);
  bool mapEvent(const lumet::ui::MouseEvent& e, contracts::PicturePoint& out) const;
  double now() const;

  contracts::RuntimeModel& model_;
  contracts::ScreenHost& host_;
  contracts::ScreenInput& input_;
  std::function<void()> unsubscribe_;
  contracts::RuntimeView view_;
  lumet::ui::Rect pictureRect_;
  contracts::ScreenBounds picturePixels_;
  bool windowActive_ = true;
  bool fullScreen_ = false;
  double edgeInset_ = 0;
  int keyboardMode_ = 0;
  bool mouseCaptured_ = false;
  // A press on the picture came before the window heard that it is active (the windowing layer
  // tells of the focus a moment after the press that gave it): the capture waits for that news.
  bool capturePending_ = false;
  std::uint32_t heldButtons_ = 0;
  bool pointerInside_ = false;
  bool mouseHintShown_ = false, mouseHintCondition_ = false;
  std::string mouseHintText_;
  std::function<std::string()> captureHintProvider_;
  bool keyboardHintShown_ = false, keyboardHintCondition_ = false;
  std::vector<std::string> notices_;
  bool noticesShown_ = false;
  std::int32_t lastBootCount_ = 0;
  unsigned hintTimer_ = 0;
  unsigned fpsTimer_ = 0;
  std::uint64_t fpsFrames_ = 0;
  double fpsTime_ = 0;
  std::string fpsText_;
  OverlayContent overlayCache_;
  bool overlayValid_ = false;
  int overlayRenders_ = 0;
  std::function<double()> clock_;
};

}  // namespace velbra::win32::ui
