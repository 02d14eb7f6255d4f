#include "logic/hardware/keyboards/xt/xt_keyboard.hpp"

#include "logic/hardware/keyboards/key_tables/key_tables.hpp"

namespace velbra::logic::hardware {

bool XtKeyboard::setKey(std::string_view name, bool down) {
  const PcScanEntry* entry = findPcScanEntry(name);
  if (!entry || entry->special) return false;
  down_[entry->code] = down;
  return true;
}

void XtKeyboard::refresh() {
  const bool releasedLastTime = justReleased_;
  justReleased_ = false;
  int lowest = -1;
  for (unsigned code = 0; code < down_.size(); ++code) {
    if (!down_[code]) continue;
    const int masked = static_cast<int>(code & 0x7F);
    if (lowest < 0 || masked < lowest) lowest = masked;
  }
  if (lowest >= 0) {
    code_ = static_cast<std::uint8_t>(lowest);
    held_ = true;
    // The frame right after a break shows nothing.
    valid_ = !releasedLastTime;
  } else if (held_) {
    code_ = static_cast<std::uint8_t>(code_ | 0x80);
    held_ = false;
    justReleased_ = true;
    valid_ = !releasedLastTime;
  } else {
    valid_ = false;
  }
}

void XtKeyboard::control(std::uint8_t value) {
  switch (value) {
    case 5:
      highPhase_ = true;
      statusA_ = true;
      break;
    case 7:
      highPhase_ = false;
      lowPhase_ = true;
      statusB_ = true;
      break;
    case 6:
      highPhase_ = lowPhase_ = statusA_ = statusB_ = false;
      break;
    default:
      break;
  }
}

std::uint8_t XtKeyboard::readStatus() const {
  return statusA_ && statusB_ ? 2 : 0;
}

std::uint8_t XtKeyboard::readData() const {
  if (!valid_) return 0;
  if (highPhase_) {
    const unsigned high = (((code_ >> 4) << 1) ^ 0x1F) & ((code_ & 0x80) ? 0x0F : 0x1F);
    return static_cast<std::uint8_t>(high);
  }
  if (lowPhase_) {
    const unsigned low = ((~code_ & 7u) << 1) + ((code_ & 0x08) ? 0 : 16);
    return static_cast<std::uint8_t>(low);
  }
  return 0;
}

}  // namespace velbra::logic::hardware
