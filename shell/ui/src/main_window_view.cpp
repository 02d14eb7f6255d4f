#include "velbra/shell/ui/main_window_view.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "lumet/ui/app_frame.hpp"
#include "lumet/ui/host.hpp"
#include "lumet/ui/status_bar.hpp"
#include "lumet/ui/theme.hpp"
#include "lumet/ui/title_bar.hpp"

namespace velbra::win32::ui {

MainWindowView::MainWindowView(std::string title) {
  auto frame = std::make_unique<lumet::ui::AppFrame>();
  auto bar = std::make_unique<lumet::ui::TitleBar>();
  bar->setTitle(std::move(title));
  bar->setWindowButtons(true);
  titleBar_ = static_cast<lumet::ui::TitleBar*>(frame->setTopBar(std::move(bar)));
  frame->setLargeStatusBar(true);
  frame->setStatusBar(std::make_unique<lumet::ui::StatusBar>());
  frame->setContent(std::make_unique<lumet::ui::Widget>());
  frame->setBottomPanel(std::make_unique<lumet::ui::Widget>());
  frame->setBottomPanelHeight(0);
  frame->setBottomPanelVisible(false);
  appFrame_ = static_cast<lumet::ui::AppFrame*>(addChild(std::move(frame)));
}

MainWindowView::~MainWindowView() {
  timerHandler = nullptr;
  onMaximizedChanged_ = nullptr;
}

lumet::ui::StatusBar* MainWindowView::statusBar() const {
  return appFrame_->statusBar();
}

int MainWindowView::hitTest(const lumet::ui::Point& p) const {
  return titleBar_->hitTestCaption(p);
}

void MainWindowView::setMaximized(bool maximized) {
  maximized_ = maximized;
  titleBar_->setMaximized(maximized);
  requestRedraw();
  if (onMaximizedChanged_) onMaximizedChanged_();
}

void MainWindowView::setActive(bool active) {
  appFrame_->setInactive(!active);
  titleBar_->setActive(active);
}

void MainWindowView::setShowBorder(bool show) {
  if (show == showBorder_) return;
  showBorder_ = show;
  requestRedraw();
}

void MainWindowView::paintChildren(lumet::ui::Canvas& canvas) {
  Widget::paintChildren(canvas);
  if (!showBorder_ || maximized_ || !host()) return;
  const double width = std::max(1.0, 1.0 / canvas.scale());
  canvas.strokeRoundedRect(bounds_, 0, -1, width, lumet::ui::accentColor(host()->theme()));
}

void MainWindowView::onTimer(unsigned id) {
  if (timerHandler) timerHandler(id);
}

AppLogo::AppLogo(Rasterize rasterize) : rasterize_(std::move(rasterize)) {}

void AppLogo::paint(lumet::ui::Canvas& canvas) {
  if (!rasterize_) return;
  const double s = canvas.scale();
  const auto r = [](double v) { return static_cast<long>(std::lround(v)); };
  const long pw = r((bounds_.x + bounds_.width) * s) - r(bounds_.x * s);
  const long ph = r((bounds_.y + bounds_.height) * s) - r(bounds_.y * s);
  const int size = static_cast<int>(std::min(pw, ph));
  if (size < 1) return;
  if (size != cachedSize_) {
    cachedSize_ = size;
    pixels_ = rasterize_(size);
  }
  if (pixels_.size() != static_cast<std::size_t>(size) * static_cast<std::size_t>(size)) return;
  canvas.drawBitmap(reinterpret_cast<const std::uint8_t*>(pixels_.data()), size, size, bounds_);
}

}  // namespace velbra::win32::ui
