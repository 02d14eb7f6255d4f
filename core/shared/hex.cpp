#include "shared/hex.hpp"

namespace velbra::shared {

std::string hexAddress(std::uint32_t value, int minDigits) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  while (static_cast<int>(text.size()) < minDigits) text.insert(text.begin(), '0');
  return "$" + text;
}

}  // namespace velbra::shared
