#include "logic/hardware/keyboards/fc/keyboard_fc.hpp"

#include "logic/hardware/keyboards/key_tables/key_tables.hpp"

namespace velbra::logic::hardware {

bool KeyboardFc::setKey(std::string_view name, bool down) {
  const auto entries = familyKeyEntries(name);
  for (const FamilyKeyEntry* entry : entries) {
    // Data bit n sits at byte bit n - 1 in column 0 and n + 3 in column 1.
    const int bit = entry->column ? entry->bit + 3 : entry->bit - 1;
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    auto& row = state_.rows[entry->row];
    row = static_cast<std::uint8_t>(down ? row | mask : row & ~mask);
  }
  return !entries.empty();
}

void KeyboardFc::write(std::uint8_t value) {
  if (!(value & 0x04)) {
    state_.enabled = false;
    return;
  }
  const bool column = value & 0x02;
  // Dropping the column select from 1 to 0 moves to the next row.
  if (state_.enabled && state_.column && !column) state_.row = (state_.row + 1) % 10;
  state_.column = column;
  if (value & 0x01) {
    state_.row = 0;
    ++scans_;
  }
  state_.enabled = true;
}

std::uint8_t KeyboardFc::readLines() const {
  if (!state_.enabled) return 0;
  // Row 9 (the scan's end) and any row a loaded state may carry beyond it hold no keys.
  if (state_.row >= kRows) return 0x1E;
  const unsigned nibble = (state_.rows[state_.row] >> (state_.column ? 4 : 0)) & 0x0F;
  return static_cast<std::uint8_t>((nibble << 1) ^ 0x1E);
}

void KeyboardFc::reset() {
  state_.row = 0;
  state_.column = false;
  state_.enabled = false;
}

}  // namespace velbra::logic::hardware
