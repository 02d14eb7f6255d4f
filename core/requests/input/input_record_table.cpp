#include "requests/input/input_record_table.hpp"

#include "logic/input/input_record_table.hpp"

namespace velbra::requests::input {

// The slots are read with the bindings' own description, which the document names.
InputParamsTable::InputParamsTable() {
  using namespace shared::schema;
  setBindings.list("slots", &InputSetBindingsParams::slots, logic::input::inputRecords().slot, 2, 2,
                   "1P 与 2P");
  setFamilyKeyboard.field("connected", &InputSetFamilyKeyboardParams::connected, boolean(), "接上");
  key.field("code", &InputKeyParams::code, string(1, 32), "键名（KeyboardEvent code）")
      .field("down", &InputKeyParams::down, boolean(), "按下为 true");
  mouse
      .field("kind", &InputMouseParams::kind, oneOf({"move", "down", "up", "wheel", "leave"}),
             "事件种类")
      .field("x", &InputMouseParams::x, number(), "横坐标")
      .field("y", &InputMouseParams::y, number(), "纵坐标")
      .field("dx", &InputMouseParams::dx, number(), "横向移动")
      .field("dy", &InputMouseParams::dy, number(), "纵向移动")
      .field("buttons", &InputMouseParams::buttons, integer(0, 7), "按着的键：1 左、2 右、4 中")
      .field("wheel", &InputMouseParams::wheel, number(), "滚轮");
  gamepad.field("index", &InputGamepadParams::index, integer(0, 7), "手柄号")
      .field("id", &InputGamepadParams::id, string(0, 256), "手柄名称")
      .field("connected", &InputGamepadParams::connected, boolean(), "是否接着")
      .field("buttons", &InputGamepadParams::buttons, arrayOf(boolean(), 0, 32), "各键是否按着")
      .field("axes", &InputGamepadParams::axes, arrayOf(number(), 0, 16), "各轴的值");
  pad.field("port", &InputPadParams::port, integer(0, 7), "手柄口")
      .field("buttons", &InputPadParams::buttons, integer(0, 255),
             "1 A、2 B、4 Select、8 Start、16 上、32 下、64 左、128 右");
  typeText.field("text", &InputTypeTextParams::text, string(0, 65536), "要打的文字");
}

const InputParamsTable& inputParams() {
  static const InputParamsTable table;
  return table;
}

}  // namespace velbra::requests::input
