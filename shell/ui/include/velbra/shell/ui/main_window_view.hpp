#pragma once
// The main window's root widget and the program's logo. MainWindowView holds the application
// frame (title bar, display region, bottom panel region, status bar), draws a thin accent outline
// while the window draws its own frame and is not maximized, answers the caption hit test through
// its title bar, and hands its timers to a handler. AppLogo draws the program's icon rasterised at
// its exact device-pixel size.

#include <functional>
#include <string>
#include <vector>

#include "lumet/ui/widget.hpp"

namespace lumet::ui {
class AppFrame;
class StatusBar;
class TitleBar;
}  // namespace lumet::ui

namespace velbra::win32::ui {

class MainWindowView : public lumet::ui::Widget {
 public:
  explicit MainWindowView(std::string title);
  ~MainWindowView() override;

  lumet::ui::AppFrame& appFrame() const { return *appFrame_; }
  lumet::ui::TitleBar& titleBar() const { return *titleBar_; }
  lumet::ui::StatusBar* statusBar() const;

  // 0 client area (also a title-bar item), 1 caption, 2 minimise, 3 maximise, 4 close.
  int hitTest(const lumet::ui::Point& p) const;
  void setMaximized(bool maximized);
  bool maximized() const { return maximized_; }
  void setActive(bool active);
  void setShowBorder(bool show);
  bool showBorder() const { return showBorder_; }
  void setOnMaximizedChanged(std::function<void()> fn) { onMaximizedChanged_ = std::move(fn); }

  // Called with the id of every timer delivered to the view.
  std::function<void(unsigned)> timerHandler;

  void paintChildren(lumet::ui::Canvas& canvas) override;
  void onTimer(unsigned id) override;

 private:
  lumet::ui::AppFrame* appFrame_ = nullptr;
  lumet::ui::TitleBar* titleBar_ = nullptr;
  bool maximized_ = false;
  bool showBorder_ = false;
  std::function<void()> onMaximizedChanged_;
};

class AppLogo : public lumet::ui::Widget {
 public:
  // size in device pixels -> size x size BGRA pixels, or none.
  using Rasterize = std::function<std::vector<unsigned int>(int)>;
  explicit AppLogo(Rasterize rasterize);

  void paint(lumet::ui::Canvas& canvas) override;

 private:
  Rasterize rasterize_;
  int cachedSize_ = 0;
  std::vector<unsigned int> pixels_;
};

}  // namespace velbra::win32::ui
