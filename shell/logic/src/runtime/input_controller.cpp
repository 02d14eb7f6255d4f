#include "velbra/shell/logic/runtime/input_controller.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

namespace velbra::win32::logic {

namespace {

using nlohmann::json;

constexpr double kPictureWidth = 256;
constexpr double kPictureHeight = 240;
constexpr std::size_t kMaxPadButtons = 32;
constexpr std::size_t kMaxPadAxes = 16;
constexpr std::size_t kMaxPadIdBytes = 256;
// Left, right and middle; the core knows no other buttons.
constexpr std::uint32_t kButtonMask = 7;

double roundToHundredths(double value) {
  return std::floor(value * 100 + 0.5) / 100;
}

// A relative move is kept inside the picture, both edges included; NaN lands on 0.
double clampToPicture(double value, double limit) {
  return value > 0 ? std::min(value, limit) : 0.0;
}

const char* mouseKindName(int kind) {
  switch (kind) {
    case contracts::kPointerButtonsDown:
      return "down";
    case contracts::kPointerButtonsUp:
      return "up";
    case contracts::kPointerWheel:
      return "wheel";
    case contracts::kPointerLeave:
      return "leave";
    default:
      return "move";
  }
}

// At most 256 bytes, cut before a UTF-8 character rather than through it. Bytes that are not
// UTF-8 (a driver's broken name) become U+FFFD, so the message stays valid JSON text.
std::string shortenedId(const std::string& id) {
  std::string cutId = id;
  if (cutId.size() > kMaxPadIdBytes) {
    std::size_t cut = kMaxPadIdBytes;
    while (cut > 0 && (static_cast<unsigned char>(cutId[cut]) & 0xC0) == 0x80) --cut;
    cutId.resize(cut);
  }
  try {
    (void)json(cutId).dump();
    return cutId;
  } catch (const json::type_error&) {
    return json::parse(json(cutId).dump(-1, ' ', false, json::error_handler_t::replace))
        .get<std::string>();
  }
}

double padAxis(double value) {
  if (std::isnan(value)) return 1;
  return roundToHundredths(std::max(std::min(value, 1.0), -1.0));
}

json padMessage(int index, const std::string& id, bool connected, json buttons, json axes) {
  return {{"type", "gamepad"},
          {"index", index},
          {"id", id},
          {"connected", connected},
          {"buttons", std::move(buttons)},
          {"axes", std::move(axes)}};
}

}  // namespace

InputController::InputController(contracts::CoreGateway& gateway) : gateway_(gateway) {}

void InputController::key(std::string_view code, bool down) {
  if (code.empty()) return;
  if (down) {
    // Auto-repeat sends downs for a held key; the machine sees one press.
    if (!heldKeys_.emplace(code).second) return;
    sendKey(std::string(code), true);
    return;
  }
  const auto held = heldKeys_.find(code);
  if (held == heldKeys_.end()) return;
  heldKeys_.erase(held);
  sendKey(std::string(code), false);
}

void InputController::releaseKeys() {
  const auto keys = std::move(heldKeys_);
  heldKeys_.clear();
  for (const auto& code : keys) sendKey(code, false);
}

void InputController::pointer(int kind, double x, double y, std::uint32_t heldButtons,
                              double wheel) {
  const double dx = hasPointer_ ? x - pointerX_ : 0;
  const double dy = hasPointer_ ? y - pointerY_ : 0;
  pointerX_ = x;
  pointerY_ = y;
  hasPointer_ = true;
  sendMouse(kind, x, y, dx, dy, heldButtons, wheel);
}

void InputController::pointerMotion(int kind, double dx, double dy, std::uint32_t heldButtons,
                                    double wheel) {
  // Capture starts with the pointer in the middle of the picture.
  const double startX = hasPointer_ ? pointerX_ : kPictureWidth / 2;
  const double startY = hasPointer_ ? pointerY_ : kPictureHeight / 2;
  pointerX_ = roundToHundredths(clampToPicture(startX + dx, kPictureWidth));
  pointerY_ = roundToHundredths(clampToPicture(startY + dy, kPictureHeight));
  hasPointer_ = true;
  sendMouse(kind, pointerX_, pointerY_, dx, dy, heldButtons, wheel);
}

void InputController::pointerLeave(std::uint32_t heldButtons) {
  sendMouse(contracts::kPointerLeave, hasPointer_ ? pointerX_ : 0, hasPointer_ ? pointerY_ : 0, 0,
            0, heldButtons, 0);
  hasPointer_ = false;
}

void InputController::gamepads(const std::vector<contracts::GamepadState>& pads) {
  std::set<int> seen;
  for (const auto& pad : pads) {
    seen.insert(pad.index);
    sendPadIfChanged(pad);
  }
  std::vector<int> gone;
  for (const auto& [index, message] : padMessages_)
    if (!seen.count(index)) gone.push_back(index);
  for (const int index : gone) forgetPad(index);
}

void InputController::disconnectGamepads() {
  std::vector<int> known;
  for (const auto& [index, message] : padMessages_) known.push_back(index);
  for (const int index : known) forgetPad(index);
}

void InputController::sendKey(const std::string& code, bool down) {
  gateway_.sendInput({{"type", "key"}, {"code", code}, {"down", down}});
}

void InputController::sendMouse(int kind, double x, double y, double dx, double dy,
                                std::uint32_t heldButtons, double wheel) {
  gateway_.sendInput({{"type", "mouse"},
                      {"kind", mouseKindName(kind)},
                      {"x", x},
                      {"y", y},
                      {"dx", roundToHundredths(dx)},
                      {"dy", roundToHundredths(dy)},
                      {"buttons", heldButtons & kButtonMask},
                      {"wheel", wheel}});
}

void InputController::sendPadIfChanged(const contracts::GamepadState& pad) {
  auto buttons = json::array();
  for (std::size_t i = 0; i < std::min(pad.buttons.size(), kMaxPadButtons); ++i)
    buttons.push_back(bool(pad.buttons[i]));
  auto axes = json::array();
  // Rounded before the comparison below, so analogue jitter under half a hundredth sends nothing.
  for (std::size_t i = 0; i < std::min(pad.axes.size(), kMaxPadAxes); ++i)
    axes.push_back(padAxis(pad.axes[i]));
  auto id = shortenedId(pad.id);
  auto message = padMessage(pad.index, id, pad.connected, std::move(buttons), std::move(axes));
  auto text = message.dump();
  const auto last = padMessages_.find(pad.index);
  if (last != padMessages_.end() && last->second == text) return;
  padMessages_[pad.index] = std::move(text);
  padIds_[pad.index] = std::move(id);
  gateway_.sendInput(std::move(message));
}

void InputController::forgetPad(int index) {
  const auto id = padIds_.find(index);
  gateway_.sendInput(padMessage(index, id == padIds_.end() ? std::string() : id->second, false,
                                json::array(), json::array()));
  padMessages_.erase(index);
  padIds_.erase(index);
}

}  // namespace velbra::win32::logic
