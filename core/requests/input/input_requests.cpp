#include "requests/input/input_requests.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "infra/input/pad_slot_json.hpp"
#include "logic/input/gamepad_report.hpp"
#include "logic/input/input_record_table.hpp"
#include "requests/input/input_record_table.hpp"
#include "shared/schema/schema.hpp"

namespace velbra::requests::input {
namespace schema = shared::schema;
using contracts::hardware::MouseInput;
using logic::input::inputRecords;
using nlohmann::json;

namespace {

constexpr std::string_view kParams = "params";

json emptyResult() {
  json result;
  schema::writeEmptyResult(result);
  return result;
}

MouseInput readMouse(const json& value) {
  const InputMouseParams read = inputParams().mouse.read(value, kParams);
  // In the order of MouseInput::Kind; the reader has checked the name against the same list.
  static constexpr std::array<std::string_view, 5> kKinds{"move", "down", "up", "wheel", "leave"};
  MouseInput event;
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (kKinds[i] == read.kind) event.kind = static_cast<MouseInput::Kind>(i);
  }
  event.x = read.x.value_or(0.0);
  event.y = read.y.value_or(0.0);
  event.dx = read.dx.value_or(0.0);
  event.dy = read.dy.value_or(0.0);
  event.buttons = static_cast<std::uint32_t>(read.buttons.value_or(0));
  event.wheel = read.wheel.value_or(0.0);
  return event;
}

contracts::hardware::GamepadInput readGamepad(const json& value) {
  InputGamepadParams read = inputParams().gamepad.read(value, kParams);
  std::vector<bool> buttons = std::move(read.buttons).value_or(std::vector<bool>{});
  std::vector<double> axes = std::move(read.axes).value_or(std::vector<double>{});
  // A disconnected report carries no state, whatever was sent with it.
  if (!read.connected) {
    buttons.clear();
    axes.clear();
  }
  return logic::input::makeGamepadInput(static_cast<std::uint8_t>(read.index), read.connected,
                                        std::move(buttons), std::move(axes),
                                        std::move(read.id).value_or(""));
}

}  // namespace

void addInputRequests(platform::RequestRouter& router,
                      std::shared_ptr<contracts::input::InputService> input,
                      std::shared_ptr<contracts::input::InputBindingService> bindings) {
  using Token = platform::CancellationToken;
  router.add("input", "input.getBindings", [bindings](const json& params, const Token&) {
    schema::requireEmptyObject(params, kParams);
    const auto slots = bindings->getBindings();
    return infra::input::writeSlotsResult(*slots);
  });
  router.add("input", "input.setBindings", [bindings](const json& params, const Token&) {
    InputSetBindingsParams read = inputParams().setBindings.read(params, kParams);
    const auto applied = bindings->setBindings(std::move(read.slots));
    return infra::input::writeSlotsResult(*applied);
  });
  router.add("input", "input.resetBindings", [bindings](const json& params, const Token&) {
    schema::requireEmptyObject(params, kParams);
    const auto slots = bindings->resetBindings();
    return infra::input::writeSlotsResult(*slots);
  });
  router.add("input", "input.getFamilyKeyboard", [input](const json& params, const Token&) {
    schema::requireEmptyObject(params, kParams);
    return inputRecords().familyKeyboard.write({input->getFamilyKeyboard()});
  });
  router.add("input", "input.setFamilyKeyboard", [input](const json& params, const Token&) {
    const bool connected = inputParams().setFamilyKeyboard.read(params, kParams).connected;
    return inputRecords().familyKeyboard.write({input->setFamilyKeyboard(connected)});
  });
  router.add("input", "input.key", [input](const json& params, const Token&) {
    const InputKeyParams read = inputParams().key.read(params, kParams);
    input->key(read.code, read.down);
    return emptyResult();
  });
  router.add("input", "input.mouse", [input](const json& params, const Token&) {
    input->mouse(readMouse(params));
    return emptyResult();
  });
  router.add("input", "input.gamepad", [input](const json& params, const Token&) {
    input->gamepad(readGamepad(params));
    return emptyResult();
  });
  router.add("input", "input.pad", [input](const json& params, const Token&) {
    const InputPadParams read = inputParams().pad.read(params, kParams);
    input->pad(static_cast<std::uint32_t>(read.port), static_cast<std::uint8_t>(read.buttons));
    return emptyResult();
  });
  router.add("input", "input.releaseAll", [input](const json& params, const Token&) {
    schema::requireEmptyObject(params, kParams);
    input->releaseAll();
    return emptyResult();
  });
  router.add("input", "input.typeText", [input](const json& params, const Token&) {
    const std::string text = inputParams().typeText.read(params, kParams).text;
    return inputRecords().typing.write({input->typeText(text)});
  });
}

}  // namespace velbra::requests::input
