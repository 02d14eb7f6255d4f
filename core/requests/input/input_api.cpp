// The descriptions of the eleven "input." methods, the pad binding records and the input events.

#include "logic/input/input_record_table.hpp"
#include "requests/api/api_catalog.hpp"
#include "requests/input/input_record_table.hpp"

namespace velbra::requests::api {

ModuleDescription describeInput() {
  ModuleDescription module{"input", {}, {}, {}};
  const logic::input::InputRecordTable& t = logic::input::inputRecords();
  const input::InputParamsTable& p = input::inputParams();
  const Schema slotsResult = t.slots.schema();
  module.schemas = {
      t.keyBinding.component(),
      t.gamepadBinding.component(),
      t.gamepadAssignment.component(),
      t.slot.component(),
  };
  const Schema empty = object({});
  const std::vector<std::string> invalid{};
  module.methods = {
      {"input.getBindings", "取得手柄按键设定", {}, slotsResult, invalid},
      {"input.setBindings",
       "设定手柄按键",
       p.setBindings.fields(),
       slotsResult,
       {"input.invalidBindings"}},
      {"input.resetBindings", "恢复默认按键", {}, slotsResult, {}},
      {"input.getFamilyKeyboard",
       "是否接着 Family BASIC 键盘",
       {},
       t.familyKeyboard.schema(),
       invalid},
      {"input.setFamilyKeyboard", "接上或拔下 Family BASIC 键盘", p.setFamilyKeyboard.fields(),
       t.familyKeyboard.schema(), invalid},
      {"input.key", "按下或放开一个键", p.key.fields(), empty, invalid, Audience::debugOnly},
      {"input.mouse", "送一个鼠标事件", p.mouse.fields(), empty, invalid, Audience::debugOnly},
      {"input.gamepad", "送一个手柄的状态", p.gamepad.fields(), empty, invalid,
       Audience::debugOnly},
      {"input.pad",
       "直接设定一个手柄口的按键",
       p.pad.fields(),
       empty,
       {"input.invalidPort"},
       Audience::debugOnly},
      {"input.releaseAll", "放开所有注入的键与手柄", {}, empty, invalid, Audience::debugOnly},
      {"input.typeText",
       "把一段文字打进键盘",
       p.typeText.fields(),
       t.typing.schema(),
       {"input.noKeyboard"}},
  };
  module.events = {
      {"input.bindingsChanged", "手柄按键设定变了", slotsResult},
      {"input.familyKeyboardChanged", "Family BASIC 键盘接上或拔下", t.familyKeyboard.schema()},
      {"input.typingFinished", "打字结束", t.typingFinished.schema()},
  };
  return module;
}

}  // namespace velbra::requests::api
