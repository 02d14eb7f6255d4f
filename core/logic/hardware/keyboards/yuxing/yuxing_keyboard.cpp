#include "logic/hardware/keyboards/yuxing/yuxing_keyboard.hpp"

#include <string>
#include <unordered_map>

namespace velbra::logic::hardware {

namespace {

constexpr YuxingKeyboard::Key kKeys[YuxingKeyboard::kKeyCount] = {
    {"Escape", 0, 0},
    {"F9", 0, 1},
    {"Digit7", 0, 2},
    {"KeyR", 0, 3},
    {"KeyA", 0, 4},
    {"ShiftLeft", 0, 7},
    {"ShiftRight", 0, 7},
    {"NumpadEnter", 1, 1},
    {"NumpadMultiply", 1, 3},
    {"NumpadDivide", 1, 4},
    {"ArrowUp", 1, 5},
    {"Backspace", 1, 6},
    {"F12", 1, 7},
    {"NumpadAdd", 2, 3},
    {"NumLock", 2, 4},
    {"ArrowLeft", 2, 5},
    {"ArrowDown", 2, 6},
    {"ArrowRight", 2, 7},
    {"Numpad7", 3, 1},
    {"Numpad8", 3, 2},
    {"NumpadSubtract", 3, 3},
    {"Numpad9", 3, 4},
    {"F11", 3, 5},
    {"End", 3, 6},
    {"PageDown", 3, 7},
    {"F8", 4, 0},
    {"Digit6", 4, 1},
    {"KeyE", 4, 2},
    {"BracketRight", 4, 3},
    {"KeyL", 4, 4},
    {"KeyZ", 4, 5},
    {"KeyN", 4, 6},
    {"Space", 4, 7},
    {"F7", 5, 0},
    {"Digit5", 5, 1},
    {"KeyW", 5, 2},
    {"BracketLeft", 5, 3},
    {"KeyK", 5, 4},
    {"Delete", 5, 5},
    {"KeyB", 5, 6},
    {"Slash", 5, 7},
    {"F6", 6, 0},
    {"Digit4", 6, 1},
    {"KeyQ", 6, 2},
    {"KeyP", 6, 3},
    {"KeyJ", 6, 4},
    {"Backslash", 6, 5},
    {"KeyV", 6, 6},
    {"Period", 6, 7},
    {"F5", 7, 0},
    {"Digit3", 7, 1},
    {"Equal", 7, 2},
    {"KeyO", 7, 3},
    {"KeyH", 7, 4},
    {"Quote", 7, 5},
    {"KeyC", 7, 6},
    {"Comma", 7, 7},
    {"F4", 8, 0},
    {"Digit2", 8, 1},
    {"Minus", 8, 2},
    {"KeyI", 8, 3},
    {"KeyG", 8, 4},
    {"Semicolon", 8, 5},
    {"KeyX", 8, 6},
    {"KeyM", 8, 7},
    {"F3", 9, 0},
    {"Digit1", 9, 1},
    {"Digit0", 9, 2},
    {"KeyU", 9, 3},
    {"KeyF", 9, 4},
    {"CapsLock", 9, 5},
    {"MetaLeft", 9, 6},
    {"F2", 10, 0},
    {"Backquote", 10, 1},
    {"Digit9", 10, 2},
    {"KeyY", 10, 3},
    {"KeyD", 10, 4},
    {"ControlLeft", 10, 5},
    {"ControlRight", 10, 5},
    {"AltLeft", 10, 6},
    {"AltRight", 10, 6},
    {"ScrollLock", 10, 7},
    {"F1", 11, 0},
    {"Enter", 11, 1},
    {"Digit8", 11, 2},
    {"KeyT", 11, 3},
    {"KeyS", 11, 4},
    {"MetaRight", 11, 6},
    {"ContextMenu", 11, 7},
    {"NumpadDecimal", 12, 0},
    {"F10", 12, 1},
    {"Numpad4", 12, 2},
    {"Numpad6", 12, 3},
    {"Numpad5", 12, 4},
    {"Insert", 12, 5},
    {"Home", 12, 6},
    {"PageUp", 12, 7},
    {"Numpad0", 13, 1},
    {"Numpad1", 13, 2},
    {"Numpad3", 13, 3},
    {"Numpad2", 13, 4},
    {"PrintScreen", 13, 5},
    {"Tab", 13, 6},
    {"Pause", 13, 7},
};

}  // namespace

std::span<const YuxingKeyboard::Key> YuxingKeyboard::keyTable() {
  return kKeys;
}

int YuxingKeyboard::keyIndex(std::string_view code) {
  // Built once, on first use; the function-local static makes that safe from any thread.
  static const std::unordered_map<std::string_view, int> index = [] {
    std::unordered_map<std::string_view, int> map;
    for (std::size_t i = 0; i < kKeyCount; ++i) map.emplace(kKeys[i].code, static_cast<int>(i));
    return map;
  }();
  const auto it = index.find(code);
  return it == index.end() ? -1 : it->second;
}

bool YuxingKeyboard::setKey(std::string_view code, bool down) {
  const int i = keyIndex(code);
  if (i < 0) return false;
  const std::uint32_t bit = 1u << (i & 31);
  if (down) {
    down_[i >> 5] |= bit;
  } else {
    down_[i >> 5] &= ~bit;
  }
  rows_.fill(0);
  for (std::size_t k = 0; k < kKeyCount; ++k) {
    if ((down_[k >> 5] >> (k & 31) & 1) != 0)
      rows_[kKeys[k].row] |= static_cast<std::uint8_t>(1u << kKeys[k].bit);
  }
  return true;
}

void YuxingKeyboard::clear() {
  down_.fill(0);
  rows_.fill(0);
}

std::uint8_t YuxingKeyboard::readRows() const {
  std::uint8_t value = 0;
  for (std::size_t r = 0; r < kRows; ++r) {
    if ((rowSelect_ >> r & 1) != 0) value |= rows_[r];
  }
  return value;
}

}  // namespace velbra::logic::hardware
