#pragma once
// The frame of the shown bottom-panel tab: its title, an auto-collapse toggle when the tab
// offers one, a close button, and the tab's content below, indented 10 DIPs.

#include <functional>
#include <memory>

#include "lumet/ui/widget.hpp"
#include "velbra/shell/contracts/shell_model.hpp"

namespace lumet::ui {
class Button;
class Label;
}  // namespace lumet::ui

namespace velbra::win32::ui {

class BottomPanelView : public lumet::ui::Widget {
 public:
  BottomPanelView(const contracts::ShellActivePanel& panel,
                  std::function<void()> toggleAutoCollapse, std::function<void()> close,
                  std::unique_ptr<lumet::ui::Widget> content);

  double headerHeight();
  lumet::ui::Size measure(const lumet::ui::Size& available) override;
  void layout(const lumet::ui::Rect& rect) override;

  lumet::ui::Label* titleLabel() const { return titleLabel_; }
  lumet::ui::Button* autoCollapseButton() const { return autoCollapseButton_; }
  lumet::ui::Button* closeButton() const { return closeButton_; }
  lumet::ui::Widget* content() const { return content_; }

 private:
  lumet::ui::Label* titleLabel_ = nullptr;
  lumet::ui::Button* autoCollapseButton_ = nullptr;
  lumet::ui::Button* closeButton_ = nullptr;
  lumet::ui::Widget* content_ = nullptr;
};

}  // namespace velbra::win32::ui
