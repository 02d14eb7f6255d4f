// The descriptions of the eleven "input." methods, the pad binding records and the input events.

#include "logic/input/input_record_table.hpp"
#include "requests/api/api_catalog.hpp"

namespace velbra::requests::api {

ModuleDescription describeInput() {
  ModuleDescription module{"input", {}, {}, {}};
  const logic::input::InputRecordTable& t = logic::input::inputRecords();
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
       {req("slots", arrayOf(ref(t.slot.name()), 2, 2), "1P 与 2P")},
       slotsResult,
       {"input.invalidBindings"}},
      {"input.resetBindings", "恢复默认按键", {}, slotsResult, {}},
      {"input.getFamilyKeyboard",
       "是否接着 Family BASIC 键盘",
       {},
       t.familyKeyboard.schema(),
       invalid},
      {"input.setFamilyKeyboard",
       "接上或拔下 Family BASIC 键盘",
       {req("connected", boolean(), "接上")},
       t.familyKeyboard.schema(),
       invalid},
      {"input.key",
       "按下或放开一个键",
       {req("code", string(1, 32), "键名（KeyboardEvent code）"),
        req("down", boolean(), "按下为 true")},
       empty,
       invalid,
       Audience::debugOnly},
      {"input.mouse",
       "送一个鼠标事件",
       {req("kind", oneOf({"move", "down", "up", "wheel", "leave"}), "事件种类"),
        opt("x", number(), "横坐标"), opt("y", number(), "纵坐标"), opt("dx", number(), "横向移动"),
        opt("dy", number(), "纵向移动"),
        opt("buttons", integer(0, 7), "按着的键：1 左、2 右、4 中"),
        opt("wheel", number(), "滚轮")},
       empty,
       invalid,
       Audience::debugOnly},
      {"input.gamepad",
       "送一个手柄的状态",
       {req("index", integer(0, 7), "手柄号"), opt("id", string(0, 256), "手柄名称"),
        req("connected", boolean(), "是否接着"),
        opt("buttons", arrayOf(boolean(), 0, 32), "各键是否按着"),
        opt("axes", arrayOf(number(), 0, 16), "各轴的值")},
       empty,
       invalid,
       Audience::debugOnly},
      {"input.pad",
       "直接设定一个手柄口的按键",
       {req("port", integer(0, 7), "手柄口"),
        req("buttons", integer(0, 255),
            "1 A、2 B、4 Select、8 Start、16 上、32 下、64 左、128 右")},
       empty,
       {"input.invalidPort"},
       Audience::debugOnly},
      {"input.releaseAll", "放开所有注入的键与手柄", {}, empty, invalid, Audience::debugOnly},
      {"input.typeText",
       "把一段文字打进键盘",
       {req("text", string(0, 65536), "要打的文字")},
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
