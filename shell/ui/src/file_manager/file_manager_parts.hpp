#pragma once
// Pieces the file manager's sources share.

#include <string_view>

#include "lumet/ui/field.hpp"

namespace velbra::win32::ui {

// Modifier bits and the Windows virtual keys the view handles.
inline constexpr int kModShift = 1;
inline constexpr int kModCtrl = 2;
inline constexpr int kModAlt = 4;
inline constexpr int kVkBack = 0x08;
inline constexpr int kVkDelete = 0x2E;
inline constexpr int kVkC = 0x43;
inline constexpr int kVkV = 0x56;
inline constexpr int kVkX = 0x58;
inline constexpr int kVkZ = 0x5A;
inline constexpr int kVkF2 = 0x71;

// Shown when a change of an image is refused and the model gives no reason.
inline constexpr const char* kCannotModify = "这个镜像现在不能修改";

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
