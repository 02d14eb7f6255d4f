#include "requests/input/input_requests.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "infra/input/pad_slot_json.hpp"
#include "logic/input/gamepad_report.hpp"
#include "shared/schema/schema.hpp"

namespace velbra::requests::input {
namespace schema = shared::schema;
using contracts::hardware::MouseInput;
using nlohmann::json;

namespace {

constexpr std::string_view kParams = "params";

const json& required(const json& params, std::string_view key) {
  const json* member = schema::findMember(params, key);
  if (!member) schema::throwMissing(schema::fieldPath(kParams, key));
  return *member;
}

// Absent and null both mean "not given".
const json* given(const json& params, std::string_view key) {
  const json* member = schema::findMember(params, key);
  return member && !member->is_null() ? member : nullptr;
}

void open(const json& params, std::initializer_list<std::string_view> fields) {
  schema::requireObject(params, kParams);
  schema::rejectUnknownFields(params, kParams, fields);
}

std::string path(std::string_view key) { return schema::fieldPath(kParams, key); }

double number(const json& params, std::string_view key) {
  const json* value = given(params, key);
  return value ? schema::readNumber(*value, path(key)) : 0.0;
}

json emptyResult() {
  json result;
  schema::writeEmptyResult(result);
  return result;
}

MouseInput readMouse(const json& params) {
  open(params, {"buttons", "dx", "dy", "kind", "wheel", "x", "y"});
  static constexpr std::array<std::string_view, 5> kKinds{"move", "down", "up", "wheel", "leave"};
  const std::string kind = schema::readString(required(params, "kind"), path("kind"), std::nullopt,
                                              std::nullopt, std::span<const std::string_view>(kKinds));
  MouseInput event;
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (kKinds[i] == kind) event.kind = static_cast<MouseInput::Kind>(i);
  }
  event.x = number(params, "x");
  event.y = number(params, "y");
  event.dx = number(params, "dx");
  event.dy = number(params, "dy");
  if (const json* buttons = given(params, "buttons")) {
    event.buttons = static_cast<std::uint32_t>(schema::readInteger(*buttons, path("buttons"), 0, 7));
  }
  event.wheel = number(params, "wheel");
  return event;
}

contracts::hardware::GamepadInput readGamepad(const json& params) {
  open(params, {"axes", "buttons", "connected", "id", "index"});
  const auto index = static_cast<std::uint8_t>(schema::readInteger(required(params, "index"), path("index"), 0, 7));
  std::string id;
  if (const json* value = given(params, "id")) id = schema::readString(*value, path("id"), std::nullopt, 256);
  const bool connected = schema::readBoolean(required(params, "connected"), path("connected"));
  std::vector<bool> buttons;
  if (const json* value = given(params, "buttons")) {
    buttons = schema::readBoolArray(*value, path("buttons"), std::nullopt, 32);
  }
  std::vector<double> axes;
  if (const json* value = given(params, "axes")) {
    axes = infra::input::readAxisArray(*value, path("axes"), std::nullopt, 16);
  }
  // A disconnected report carries no state, whatever was sent with it.
  if (!connected) {
    buttons.clear();
    axes.clear();
  }
  return logic::input::makeGamepadInput(index, connected, buttons, std::move(axes), id);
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
    open(params, {"slots"});
    auto slots = infra::input::readPadSlotArray(required(params, "slots"), path("slots"), 2, 2);
    const auto applied = bindings->setBindings(std::move(slots));
    return infra::input::writeSlotsResult(*applied);
  });
  router.add("input", "input.resetBindings", [bindings](const json& params, const Token&) {
    schema::requireEmptyObject(params, kParams);
    const auto slots = bindings->resetBindings();
    return infra::input::writeSlotsResult(*slots);
  });
  router.add("input", "input.getFamilyKeyboard", [input](const json& params, const Token&) {
    schema::requireEmptyObject(params, kParams);
    return json{{"connected", input->getFamilyKeyboard()}};
  });
  router.add("input", "input.setFamilyKeyboard", [input](const json& params, const Token&) {
    open(params, {"connected"});
    const bool connected = schema::readBoolean(required(params, "connected"), path("connected"));
    return json{{"connected", input->setFamilyKeyboard(connected)}};
  });
  router.add("input", "input.key", [input](const json& params, const Token&) {
    open(params, {"code", "down"});
    const std::string code = schema::readString(required(params, "code"), path("code"), 1, 32);
    const bool down = schema::readBoolean(required(params, "down"), path("down"));
    input->key(code, down);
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
    open(params, {"buttons", "port"});
    const auto port = schema::readInteger(required(params, "port"), path("port"), 0, 7);
    const auto buttons = schema::readInteger(required(params, "buttons"), path("buttons"), 0, 255);
    input->pad(static_cast<std::uint32_t>(port), static_cast<std::uint8_t>(buttons));
    return emptyResult();
  });
  router.add("input", "input.releaseAll", [input](const json& params, const Token&) {
    schema::requireEmptyObject(params, kParams);
    input->releaseAll();
    return emptyResult();
  });
  router.add("input", "input.typeText", [input](const json& params, const Token&) {
    open(params, {"text"});
    const std::string text =
        schema::readString(required(params, "text"), path("text"), std::nullopt, 65536);
    return json{{"active", input->typeText(text)}};
  });
}

}  // namespace velbra::requests::input
