#pragma once
// The Yuxing keyboard as the CPU sees it: 14 rows of 8 keys, selected by a 14-bit row mask the
// board writes; pressed keys read as 1. Several host keys share one matrix place (both Shift,
// Control and Alt keys); each keeps its own key-down bit, so the place stays pressed while
// either is held.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace velbra::logic::hardware {

class YuxingKeyboard {
 public:
  struct Key {
    std::string_view code;  // KeyboardEvent.code name
    std::uint8_t row;
    std::uint8_t bit;
  };
  static constexpr std::size_t kKeyCount = 104;
  static constexpr std::size_t kRows = 14;

  // The fixed table; its order numbers the key-down bits.
  static std::span<const Key> keyTable();
  // The table index of a code name, or -1.
  static int keyIndex(std::string_view code);

  // False, changing nothing, for a name that is not on this keyboard.
  bool setKey(std::string_view code, bool down);
  // All keys up; the row select is kept.
  void clear();
  // The OR of the selected rows (0 when none is selected).
  std::uint8_t readRows() const;

  std::uint16_t rowSelect() const { return rowSelect_; }
  void setRowSelect(std::uint16_t select) { rowSelect_ = select & 0x3FFF; }
  // Scans begun: row 0 newly selected (the walk over the rows starts there).
  std::uint64_t scans() const { return scans_; }
  void setRowSelectLow(std::uint8_t value) {
    if ((value & 1) != 0 && (rowSelect_ & 1) == 0) ++scans_;
    rowSelect_ = static_cast<std::uint16_t>((rowSelect_ & 0x3F00) | value);
  }
  void setRowSelectHigh(std::uint8_t value) {
    rowSelect_ = static_cast<std::uint16_t>((rowSelect_ & 0x00FF) | (value & 0x3F) << 8);
  }
  std::uint8_t row(std::size_t r) const { return rows_[r]; }

 private:
  std::array<std::uint32_t, (kKeyCount + 31) / 32> down_{};
  std::array<std::uint8_t, kRows> rows_{};
  std::uint16_t rowSelect_ = 0;
  std::uint64_t scans_ = 0;
};

}  // namespace velbra::logic::hardware
