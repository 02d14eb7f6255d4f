#pragma once
// Pieces the file manager's sources share.

#include <string_view>

#include "lumet/ui/field.hpp"

namespace velbra::win32::ui {

// The side pane's row that leads to the parent folder; no real entry can have this name.
inline constexpr std::string_view kParentRowName = "/..";

// A message over a pane that the mouse passes through, so a click on it reaches the tree or
// table below.
class NoticeLabel : public lumet::ui::State {
 public:
  NoticeLabel();
  lumet::ui::Widget* hitTest(const lumet::ui::Point& p) override;
};

}  // namespace velbra::win32::ui
