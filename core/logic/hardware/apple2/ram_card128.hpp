#pragma once
// The 128 KB memory card of slot 4: eight 16 KB banks over $D000-$FFFF, switched like a
// language card through $C0n0-$C0nF (n = slot + 8), with a 16 x 16 glyph image loaded into
// its memory at power-on for the Chinese CP/M software.

#include <cstdint>
#include <span>
#include <vector>

namespace velbra::logic::hardware {

class RamCard128 {
 public:
  static constexpr std::size_t kSize = 0x20000;
  static constexpr std::size_t kBankSize = 0x4000;
  static constexpr std::size_t kGlyphImageSize = 128'000;

  explicit RamCard128(std::int32_t slot);

  // A read (not a peek) or a write of $C0n0-$C0nF.
  void access(std::uint8_t lowAddress);
  // $D000-$FFFF -> offset in the 128 KB.
  std::uint32_t translate(std::uint16_t address) const {
    return bank_ * static_cast<std::uint32_t>(kBankSize) + (address - 0xD000u) +
           ((address >= 0xE000 || bank2_) ? 0x1000u : 0u);
  }
  void powerOn();
  void reset();

  std::int32_t slot() const { return slot_; }
  std::uint16_t registerBase() const { return static_cast<std::uint16_t>(0xC080 + slot_ * 16); }
  std::span<std::uint8_t> memory() { return memory_; }
  std::span<const std::uint8_t> memory() const { return memory_; }
  std::uint32_t bank() const { return bank_; }
  bool bank2() const { return bank2_; }
  bool readEnable() const { return readEnable_; }
  bool writeEnable() const { return writeEnable_; }

  // The power-on glyph image: 4000 glyphs of 32 bytes (16 columns of two bytes, rows 0-7
  // then 8-15, bit 0 the upper row): the GB2312 level-1 characters in code order, 啊 first,
  // then empty glyphs.
  static std::span<const std::uint8_t> glyphImage();

 private:
  std::int32_t slot_;
  std::vector<std::uint8_t> memory_;
  std::uint32_t bank_ = 0;
  bool bank2_ = true;
  bool readEnable_ = false;
  bool writeEnable_ = false;
};

}  // namespace velbra::logic::hardware
