#pragma once
// The Pyramid-family serial keyboards: a 13-byte key bit map clocked out one bit per $4017
// read on data bit 1. Three protocols differ in how $4016 writes select column and bit.

#include <array>
#include <cstdint>
#include <string_view>

namespace velbra::logic::hardware {

class KeyboardPyramid {
 public:
  enum Protocol : std::uint8_t { kPyramid = 0, kZecheng = 1, kKingwon = 2 };

  explicit KeyboardPyramid(Protocol protocol = kPyramid) : protocol_(protocol) {}

  bool setKey(std::string_view name, bool down);
  void write(std::uint8_t value);
  std::uint8_t peekLines() const;
  std::uint8_t readLines();
  void reset();
  void releaseAll() { keys_.fill(0); }

  Protocol protocol() const { return protocol_; }
  std::uint32_t column() const { return column_; }
  std::uint32_t bit() const { return bit_; }
  bool armed() const { return armed_; }
  // Scans begun: writes that send the column walk back to the first column.
  std::uint64_t scans() const { return scans_; }
  const std::array<std::uint8_t, 13>& keys() const { return keys_; }

 private:
  bool beyondLastColumn() const;
  void advanceColumn() { column_ = column_ < 12 ? column_ + 1 : 0; }

  Protocol protocol_;
  std::array<std::uint8_t, 13> keys_{};
  std::uint32_t column_ = 0;
  std::uint32_t bit_ = 0;
  bool armed_ = false;
  std::uint64_t scans_ = 0;
};

}  // namespace velbra::logic::hardware
