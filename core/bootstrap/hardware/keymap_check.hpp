#pragma once
// A declared key map may only name keys the keyboard has: each device key is pressed on a
// scratch keyboard of the declared kind, in host-key order.

#include <map>
#include <string>

namespace velbra::bootstrap::hardware {

template <typename K>
std::string keymapError(K scratch, const std::map<std::string, std::string>& keymap) {
  for (const auto& [hostKey, deviceKey] : keymap) {
    if (!scratch.setKey(deviceKey, true)) {
      return "键位表里的 " + hostKey + " 对应的键位 " + deviceKey + " 不在这个键盘上";
    }
  }
  return {};
}

}  // namespace velbra::bootstrap::hardware
