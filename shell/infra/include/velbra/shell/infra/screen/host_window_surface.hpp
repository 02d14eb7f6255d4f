#pragma once
// The main window as the screen renderer's surface: the renderer draws in the window's own GL
// context, between the toolkit's content and its popup layer, whenever the window composites.

#include "lumet/ui/window_event.hpp"
#include "velbra/shell/infra/screen/gl_screen_renderer.hpp"

namespace lumet::ui {
class HostWindow;
}

namespace velbra::win32::infra {

class HostWindowSurface final : public GlSurface {
 public:
  explicit HostWindowSurface(lumet::ui::HostWindow& window) : window_(window) {}
  bool makeCurrent() override;
  void requestComposite() override;
  void requestComposite(const ScreenRect& screen) override;
  ScreenRect windowPosition() const override;

 private:
  lumet::ui::HostWindow& window_;
};

}  // namespace velbra::win32::infra
