// The Bung board's PPU side: windowed pattern and nametable memory, the tile-bank record, the
// nametable-quarter banking of the BIOS's text screens and the special character mode.

#include "bootstrap/bung/bung_board.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;

namespace {

constexpr bool inTileBankWindow(std::uint16_t a) {
  return a >= 0x1800 && a < 0x2000;
}

}  // namespace

hw::BusValue BungBoard::PpuPort::read(std::uint16_t address) {
  board_.ppu_.catchUp(board_.scheduler_.now());
  board_.ppuDataRead_ = (address & 7) == 7;
  const hw::BusValue value = board_.ppu_.read(address);
  board_.ppuDataRead_ = false;
  return value;
}

void BungBoard::PpuPort::write(std::uint16_t address, std::uint8_t value) {
  board_.ppu_.write(address, value);
}

std::uint32_t BungBoard::windowOffset(std::uint16_t a, std::uint8_t& kind) const {
  const unsigned slot = (a < 0x3000 ? a : a & 0x2FFF) >> 10;
  const PpuWindow& w = ppuWindows_[slot];
  kind = w.kind;
  const std::uint32_t offset = w.page << 10 | (a & 0x3FFu);
  switch (w.kind) {
    case kCharacter:
      return offset & 0x7FFFF;
    case kSmallCharacter:
      return offset & 0x7FFF;
    default:
      return offset & 0xFFF;
  }
}

std::uint8_t BungBoard::windowByte(std::uint16_t a) const {
  std::uint8_t kind = 0;
  const std::uint32_t offset = windowOffset(a, kind);
  switch (kind) {
    case kCharacter:
      return characterRam_[offset];
    case kSmallCharacter:
      return smallCharacterRam_[offset];
    default:
      return nametable_[offset];
  }
}

BungBoard::Decoded BungBoard::decodePpu(std::uint16_t address) const {
  std::uint8_t kind = 0;
  const std::uint32_t offset = windowOffset(address & 0x3FFF, kind);
  return {kind, offset};
}

std::uint8_t BungBoard::specialFetch(std::uint16_t a) const {
  if ((r_[13] & 2) == 0) return windowByte(a);
  const std::uint16_t b = lastNametableAddress_;
  const std::uint8_t c = characterRam_[0x7F000u | (r_[24] & 1u) << 11 | (b & 0x7FFu)];
  const PpuWindow& w = ppuWindows_[(b & 0x2FFF) >> 10];
  const std::uint32_t p = w.kind == kNametable ? w.page & 1 : (b >> 10) & 1u;
  std::uint8_t t = tileBanks_[p * 1024 + (b & 0x3FFu)];
  const bool background = ((a >> 12) & 1u) != ((ppu_.control() >> 3) & 1u);
  if ((r_[13] & 3) == 2) {
    if (!background && useAttribute_) t = c;
    const std::uint32_t page = (t & 0x7Fu) & (r_[3] * 8u + 7u);
    return characterRam_[(page * 4096 + (a & 0xFFFu)) & 0x7FFFF];
  }
  if (!background) return windowByte(a);
  const std::uint32_t glyph = (r_[3] * 16u + 15u) & t;
  const std::uint8_t g = characterRam_[glyph * 2048 + (a & 7u) + ((a >> 4) & 0xFFu) * 8];
  switch (((a & 8) != 0 ? c >> 2 : c) & 3) {
    case 0:
      return 0x00;
    case 1:
      return 0xFF;
    case 2:
      return g;
    default:
      return static_cast<std::uint8_t>(~g);
  }
}

std::uint8_t BungBoard::readVideo(std::uint16_t address) {
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  if (mapperKind() == 0x30) chips_.mmc3.ppuAddressObserved(a);
  if (ppuDataRead_) {
    if (r_[24] == 0x3F && inTileBankWindow(a)) return tileBanks_[a - 0x1800];
    return windowByte(a);
  }
  const std::int32_t dot = ppu_.dot();
  const bool outsideSpriteFetch = dot < 257 || dot > 320;
  if (a < 0x2000) {
    if ((r_[1] & 0x80) != 0) {
      chips_.mmc2.ppuAddressObserved(a);
      if (chips_.mmc2.takeMappingChanged()) applyMmc2Windows();
    }
    if (specialArmed_ && outsideSpriteFetch) return specialFetch(a);
  } else if ((a & 0x3FF) < 0x3C0 && outsideSpriteFetch) {
    lastNametableAddress_ = a & 0x2FFF;
    if (r_[20] >= 0x40 && r_[20] <= 0x43 && !detected_) {
      setChr4K(4, r_[20] - 2u + ((a >> 8) & 3u));
    }
  }
  return windowByte(a);
}

void BungBoard::writeVideo(std::uint16_t address, std::uint8_t value) {
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  if (mapperKind() == 0x30) chips_.mmc3.ppuAddressObserved(a);
  std::uint8_t kind = 0;
  const std::uint32_t offset = windowOffset(a, kind);
  switch (kind) {
    case kCharacter:
      characterRam_[offset] = value;
      break;
    case kSmallCharacter:
      smallCharacterRam_[offset] = value;
      break;
    default:
      nametable_[offset] = value;
      break;
  }
  if (r_[20] == 0x7E && r_[24] == 0x3F && inTileBankWindow(a)) useAttribute_ = true;
  if (r_[20] != 0x7E) useAttribute_ = false;
  if (r_[24] == 0x3F && inTileBankWindow(a)) {
    tileBanks_[a - 0x1800] = value;
    return;
  }
  if (a >= 0x2000 && (r_[13] & 2) != 0) {
    const PpuWindow& w = ppuWindows_[(a & 0x2FFF) >> 10];
    const std::uint32_t page = w.kind == kNametable ? w.page : a >> 10;
    tileBanks_[(page & 1u) << 10 | (a & 0x3FFu)] = r_[20];
  }
}

void BungBoard::setNametablePages(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                  std::uint32_t d) {
  ppuWindows_[8] = {kNametable, a};
  ppuWindows_[9] = {kNametable, b};
  ppuWindows_[10] = {kNametable, c};
  ppuWindows_[11] = {kNametable, d};
}

void BungBoard::applyNametableMode() {
  // Modes 0-3 name the layout; 4 and 5 take a pair of them by mirroring bit 0, 6 and 7 all four
  // by bits 0-1.
  static constexpr std::uint32_t kLayouts[4][4] = {
      {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  const bool mirror0 = (mirrorBits_ & 1) != 0;
  const unsigned mode = (r_[2] >> 4) & 7;
  unsigned layout = mirrorBits_ & 3;
  if (mode < 4) {
    layout = mode;
  } else if (mode == 4) {
    layout = mirror0 ? 1 : 0;
  } else if (mode == 5) {
    layout = mirror0 ? 3 : 2;
  }
  const std::uint32_t* pages = kLayouts[layout];
  setNametablePages(pages[0], pages[1], pages[2], pages[3]);
}

void BungBoard::setChr4K(unsigned first, std::uint32_t bank) {
  for (unsigned i = 0; i < 4; ++i) {
    ppuWindows_[(first + i) & 7] = {kCharacter, (4 * bank + i) & 0x1FF};
  }
}

}  // namespace velbra::bootstrap
