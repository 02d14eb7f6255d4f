#pragma once
// The Subor-style keyboard: 13 rows of two four-key halves, read on $4017 bits 1-4. The
// layouts differ in how $4016 writes walk the rows and in a few moved key places.

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

namespace velbra::logic::hardware {

class KeyboardSubor {
 public:
  enum Keys : std::uint8_t { kSubor = 0, kBbg = 1 };
  enum Layout : std::uint8_t { kFull = 0, kReduced = 1, kExtended = 2, kBt686 = 3 };

  explicit KeyboardSubor(Keys keys = kSubor);

  void configure(Layout layout, bool altAtEnd);
  bool setKey(std::string_view name, bool down);
  void write(std::uint8_t value);
  std::uint8_t readLines() const;
  void releaseAll();
  void reset();

  Keys keys() const { return keys_; }
  Layout layout() const { return layout_; }
  bool altAtEnd() const { return altAtEnd_; }
  std::uint32_t row() const { return row_; }
  // Scans begun: writes that send the row walk back to its start.
  std::uint64_t scans() const { return scans_; }
  bool lowHalf() const { return lowHalf_; }
  // Bits 0-3 of one row half as the program sees it.
  std::uint8_t matrix(std::size_t row, std::size_t half) const { return matrix_[row][half]; }

 private:
  void rebuild();

  Keys keys_;
  Layout layout_ = kFull;
  bool altAtEnd_ = false;
  std::bitset<128> held_;  // one bit per table entry
  std::array<std::array<std::uint8_t, 2>, 14> matrix_{};
  std::uint32_t row_ = 0;
  bool lowHalf_ = false;
  bool lastBit0_ = false;
  bool lastBit1_ = false;
  std::uint32_t counter_ = 0;
  std::uint64_t scans_ = 0;
};

}  // namespace velbra::logic::hardware
