#include "logic/hardware/apple2/ram_card128.hpp"

#include <algorithm>

namespace velbra::logic::hardware {

namespace {

// Stand-in glyphs until a GB2312 level-1 set is bundled: every glyph is a frame with its index
// written in binary down the middle, so software that draws from the image shows where each
// character came from; the last 245 glyphs stay empty as the real set's do.
std::vector<std::uint8_t> buildGlyphImage() {
  constexpr std::size_t kGlyphs = RamCard128::kGlyphImageSize / 32;
  constexpr std::size_t kUsed = 3755;
  std::vector<std::uint8_t> image(RamCard128::kGlyphImageSize, 0);
  for (std::size_t g = 0; g < kUsed && g < kGlyphs; ++g) {
    std::uint8_t* glyph = image.data() + g * 32;
    for (std::size_t column = 1; column < 15; ++column) {
      std::uint16_t bits = 0x4002;  // rows 1 and 14: the frame's top and bottom
      if (column == 1 || column == 14) bits = 0x7FFE;
      if (column >= 3 && column <= 12 && ((g >> (column - 3)) & 1) != 0) bits |= 0x03C0;
      glyph[column * 2] = static_cast<std::uint8_t>(bits);
      glyph[column * 2 + 1] = static_cast<std::uint8_t>(bits >> 8);
    }
  }
  return image;
}

}  // namespace

RamCard128::RamCard128(std::int32_t slot) : slot_(slot), memory_(kSize, 0) {}

void RamCard128::access(std::uint8_t lowAddress) {
  const unsigned f = lowAddress & 0x0F;
  if ((f & 4) != 0) {
    bank_ = ((f >> 1) & 4) | (f & 3);
    return;
  }
  bank2_ = (f & 8) == 0;
  readEnable_ = (f & 3) == 0 || (f & 3) == 3;
  writeEnable_ = (f & 1) != 0;
}

void RamCard128::powerOn() {
  std::fill(memory_.begin(), memory_.end(), 0);
  const auto image = glyphImage();
  std::copy(image.begin(), image.end(), memory_.begin());
  reset();
}

void RamCard128::reset() {
  bank_ = 0;
  bank2_ = true;
  readEnable_ = false;
  writeEnable_ = false;
}

std::span<const std::uint8_t> RamCard128::glyphImage() {
  static const std::vector<std::uint8_t> image = buildGlyphImage();
  return image;
}

}  // namespace velbra::logic::hardware
