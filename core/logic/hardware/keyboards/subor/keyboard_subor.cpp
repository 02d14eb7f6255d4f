#include "logic/hardware/keyboards/subor/keyboard_subor.hpp"

#include "logic/hardware/keyboards/key_tables/key_tables.hpp"

namespace velbra::logic::hardware {
namespace {

std::span<const SuborKeyEntry> tableFor(KeyboardSubor::Keys keys) {
  return keys == KeyboardSubor::kBbg ? bbgKeyTable() : suborKeyTable();
}

}  // namespace

KeyboardSubor::KeyboardSubor(Keys keys) : keys_(keys) {
  rebuild();
}

void KeyboardSubor::configure(Layout layout, bool altAtEnd) {
  layout_ = layout;
  altAtEnd_ = altAtEnd;
  reset();
  rebuild();
}

bool KeyboardSubor::setKey(std::string_view name, bool down) {
  const auto table = tableFor(keys_);
  bool found = false;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].name != name) continue;
    found = true;
    held_[i] = down;
  }
  if (found) rebuild();
  return found;
}

void KeyboardSubor::rebuild() {
  for (auto& row : matrix_) row.fill(0);
  // A line the other layouts always show as held.
  if (layout_ != kBt686) matrix_[10][1] |= 0x01;
  const auto table = tableFor(keys_);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!held_[i]) continue;
    unsigned row = table[i].row;
    const unsigned half = table[i].half;
    unsigned bit = table[i].bit;
    if ((layout_ == kExtended || layout_ == kBt686) && half == 0) {
      // These keyboards swap the Alt and Pause places.
      if (row == 11 && bit == 0) {
        row = 13;
        bit = 2;
      } else if (row == 13 && bit == 2) {
        row = 11;
        bit = 0;
      } else if (layout_ == kExtended && row == 13 && bit == 3) {
        continue;
      }
    }
    matrix_[row][half] |= static_cast<std::uint8_t>(1u << bit);
    if (altAtEnd_ && layout_ == kReduced && row == 11 && half == 0 && bit == 0) {
      matrix_[2][0] |= 0x08;  // the End key's place
    }
  }
}

void KeyboardSubor::write(std::uint8_t value) {
  if (!(value & 0x04)) return;
  if (layout_ == kFull || layout_ == kBt686) {
    const bool bit0 = value & 0x01;
    const bool bit1 = value & 0x02;
    if (lastBit0_ && !bit0) {
      ++scans_;
      counter_ = 0;
      lastBit1_ = false;
    }
    lastBit0_ = bit0;
    if (lastBit1_ && !bit1) counter_ = (counter_ + 1) % 13;
    lastBit1_ = bit1;
    row_ = counter_ + 1;
    lowHalf_ = !bit1;
    return;
  }
  switch (value) {
    case 5:
      ++scans_;
      lowHalf_ = false;
      row_ = 0;
      break;
    case 4:
      ++row_;
      if (row_ > (layout_ == kReduced ? 9u : 13u)) row_ = 0;
      lowHalf_ = !lowHalf_;
      break;
    case 6:
      lowHalf_ = !lowHalf_;
      break;
    default:
      break;
  }
}

std::uint8_t KeyboardSubor::readLines() const {
  if (row_ < 1 || row_ > 13) return 0x1E;
  const unsigned bits = matrix_[row_][lowHalf_ ? 0 : 1];
  return static_cast<std::uint8_t>(~(bits << 1) & 0x1E);
}

void KeyboardSubor::releaseAll() {
  held_.reset();
  rebuild();
}

void KeyboardSubor::reset() {
  row_ = 0;
  lowHalf_ = false;
  lastBit0_ = false;
  lastBit1_ = false;
  counter_ = 0;
}

}  // namespace velbra::logic::hardware
