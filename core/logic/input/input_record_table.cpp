#include "logic/input/input_record_table.hpp"

namespace velbra::logic::input {

namespace r = contracts::input;

// Nested records are referred to by address: the table is built in place and never copied.
InputRecordTable::InputRecordTable() {
  using namespace shared::schema;
  const Schema button =
      oneOf({"a", "b", "select", "start", "up", "down", "left", "right", "turboA", "turboB"});

  keyBinding = Of<r::PadKeyBinding>("input.PadKeyBinding");
  keyBinding.field("button", &r::PadKeyBinding::button, button)
      .field("code", &r::PadKeyBinding::code, string(1, 32), "键盘键名");

  gamepadBinding = Of<r::PadGamepadBinding>("input.PadGamepadBinding");
  gamepadBinding.field("button", &r::PadGamepadBinding::button, button)
      .field("kind", &r::PadGamepadBinding::kind, oneOf({"button", "axis"}))
      .field("index", &r::PadGamepadBinding::index, integer(0, 31))
      .field("direction", &r::PadGamepadBinding::direction, oneOf({"negative", "positive"}));

  gamepadAssignment = Of<r::PadGamepadAssignment>("input.PadGamepadAssignment");
  gamepadAssignment.field("id", &r::PadGamepadAssignment::id, string(1, 256), "手柄的名称")
      .field("occurrence", &r::PadGamepadAssignment::occurrence, integer(0, 15),
             "同名手柄中的第几个")
      .list("bindings", &r::PadGamepadAssignment::bindings, gamepadBinding, 0, 10);

  slot = Of<r::PadSlot>("input.PadSlot");
  slot.list("keys", &r::PadSlot::keys, keyBinding, 0, 10)
      .record("gamepad", &r::PadSlot::gamepad, gamepadAssignment);

  slots.list("slots", &PadSlotsRecord::slots, slot, 2, 2, "1P 与 2P 的按键设定");

  familyKeyboard.field("connected", &FamilyKeyboardState::connected, boolean());

  typing.field("active", &TypingStart::active, boolean(), "是否开始打字");

  typingFinished.field("typed", &TypingReport::typed, atLeast(0))
      .field("skipped", &TypingReport::skipped, atLeast(0))
      .field("aborted", &TypingReport::aborted, boolean());
}

const InputRecordTable& inputRecords() {
  static const InputRecordTable table;
  return table;
}

}  // namespace velbra::logic::input
