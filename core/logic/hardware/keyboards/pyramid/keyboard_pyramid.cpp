#include "logic/hardware/keyboards/pyramid/keyboard_pyramid.hpp"

#include "logic/hardware/keyboards/key_tables/key_tables.hpp"

namespace velbra::logic::hardware {

bool KeyboardPyramid::setKey(std::string_view name, bool down) {
  const auto table = protocol_ == kPyramid ? pyramidKeyTable() : zechengKeyTable();
  bool found = false;
  for (const auto& entry : table) {
    if (entry.name != name) continue;
    found = true;
    const auto mask = static_cast<std::uint8_t>(1u << entry.bit);
    auto& byte = keys_[entry.byte];
    byte = static_cast<std::uint8_t>(down ? byte | mask : byte & ~mask);
  }
  return found;
}

bool KeyboardPyramid::beyondLastColumn() const {
  switch (protocol_) {
    case kZecheng:
      return column_ > 10;
    case kKingwon:
      return column_ > 9;
    default:
      return false;
  }
}

std::uint8_t KeyboardPyramid::peekLines() const {
  const std::uint8_t idle = protocol_ == kKingwon ? 2 : 0;
  if (beyondLastColumn() || bit_ > 7) return idle;
  bool level = (keys_[column_] >> bit_) & 1;
  // The Kingwon keyboard pulls the line low for a held key.
  if (protocol_ == kKingwon) level = !level;
  return level ? 2 : 0;
}

std::uint8_t KeyboardPyramid::readLines() {
  const std::uint8_t value = peekLines();
  if (protocol_ == kPyramid) {
    bit_ = (bit_ + 1) & 0xFF;
  } else if (bit_ < 8 && !beyondLastColumn()) {
    ++bit_;
  }
  return value;
}

void KeyboardPyramid::write(std::uint8_t value) {
  switch (protocol_) {
    case kPyramid:
      if (value == 0 || value == 1) {
        column_ = 0;
        ++scans_;
      } else if (value == 2) {
        bit_ = 0;
      } else if (value == 6 || value == 7) {
        advanceColumn();
      }
      break;
    case kKingwon:
      if (value == 4) {
        bit_ = 0;
      } else if (value == 5) {
        advanceColumn();
      } else if (value == 7) {
        column_ = 0;
        ++scans_;
      }
      break;
    case kZecheng:
      switch (value) {
        case 0:
          armed_ = true;
          column_ = 0;
          ++scans_;
          break;
        case 2:
        case 7:
          bit_ = 0;
          break;
        case 3:
          if (armed_) {
            bit_ = 0;
          } else {
            advanceColumn();
          }
          break;
        case 5:
          armed_ = false;
          column_ = 0;
          ++scans_;
          break;
        case 6:
          if (armed_) advanceColumn();
          break;
        default:
          break;
      }
      break;
  }
}

void KeyboardPyramid::reset() {
  column_ = 0;
  bit_ = 0;
  armed_ = false;
}

}  // namespace velbra::logic::hardware
