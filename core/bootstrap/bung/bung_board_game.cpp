// The Bung board's game mode: the BIOS's hand-over, the "FC GAMES" image start and the mapper
// emulation the board then provides (register mapper, simple mapper types, MMC1/MMC2/MMC3).

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "bootstrap/bung/bung_board.hpp"
#include "shared/crc32.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;

namespace {

// Turns a loaded FC image into a running game and then plays the part of its cartridge mapper.
// gameControl ends load mode, looks for the image mark and, on the first hit, lets startGame copy
// program RAM to game RAM and choose the opening banks. From then on gameWrite, chrRegister and
// nametableRegister translate writes into entries of cpuWindows_ and ppuWindows_. Register r_[1]
// selects the path: register mapper, simple type, or one of the lent chips, whose bank numbers the
// apply functions copy into those windows.
constexpr std::array<std::array<std::uint8_t, 4>, 5> kMirroringRows{{
    {0, 0, 1, 1},
    {0, 1, 0, 1},
    {0, 1, 2, 3},
    {0, 0, 0, 0},
    {1, 1, 1, 1},
}};
// A game that expects horizontal nametables whatever its header says.
constexpr std::uint32_t kHorizontalGameCrc = 0xF4924EA2;

}  // namespace

// Maps a CPU address to an offset in program RAM, using 8, 16 or 32 KB banks as bits 2-3 of r_[1]
// select. The high nibble of r_[3] sets the size mask: with 3 there, the 8 KB mask is 15, so 16
// banks or 128 KB are reachable. The mask is ANDed, so it gives a gapless range only for nibbles
// 0, 1, 3, 7 and 15.
std::uint32_t BungBoard::gameAddress(std::uint16_t a) const {
  const std::uint32_t p = r_[3] >> 4;
  std::uint32_t offset;
  switch ((r_[1] >> 2) & 3) {
    case 0:
      offset = (r_[16 + ((a >> 13) & 3)] & (p * 4 + 3)) << 13 | (a & 0x1FFFu);
      break;
    case 1:
      offset = (r_[(a & 0x4000) != 0 ? 18 : 16] & (p * 2 + 1)) << 14 | (a & 0x3FFFu);
      break;
    default:
      offset = (r_[16] & p) << 15 | (a & 0x7FFFu);
      break;
  }
  // Keeps the result inside the 512 KB of program RAM for every register value.
  return offset & 0x7FFFF;
}

// Can be called repeatedly: detection and start each happen once, while later calls only change
// mirroring and mapper type. The address's low bit and bit 4 of the value together choose the
// mirroring.
void BungBoard::gameControl(std::uint16_t address, std::uint8_t v) {
  const bool odd = (address & 1) != 0;
  const bool bit4 = (v & 0x10) != 0;
  mirrorBits_ = static_cast<std::uint8_t>((odd ? 2 : 0) | (bit4 ? 1 : 0));
  if (detected_ && (r_[1] & 0x40) == 0) {
    // These are row numbers of kMirroringRows: odd addresses give the two-page layouts 0 or 1,
    // even ones single page 4 or 3.
    const std::uint8_t c = odd ? (bit4 ? 0 : 1) : (bit4 ? 4 : 3);
    mirrorBits_ = c;
    setMirroring(c);
    mapperType_ = v > 31 ? (v >> 5) & 7 : (prgBanks_ == 32 ? 1 : 2);
  }
  // Runs after setMirroring, so for the register mapper the nametable mode has the last word.
  if (mapperKind() == 0x10) applyNametableMode();
  // Load mode ends even when no image mark is found below.
  loadMode_ = 0;
  if (!detected_) {
    std::array<std::uint8_t, 16> header{};
    for (unsigned i = 0; i < header.size(); ++i)
      header[i] = busPeek_(static_cast<std::uint16_t>(0x0600 + i));
    constexpr std::string_view kMark = "FC GAMES";
    detected_ = std::search(header.begin(), header.end(), kMark.begin(), kMark.end(),
                            [](std::uint8_t b, char c) {
                              return b == static_cast<std::uint8_t>(c);
                            }) != header.end();
    if (!detected_) {
      updateIrqs();
      return;
    }
  }
  if (!started_) {
    startGame(v);
    started_ = true;
  }
  updateIrqs();
}

void BungBoard::setUnits(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  cpuWindows_ = {CpuWindow{true, a & 0x7F}, CpuWindow{true, b & 0x7F}, CpuWindow{true, c & 0x7F},
                 CpuWindow{true, d & 0x7F}};
}

// Later steps override earlier ones here: the bank layout by type comes first, then the chip setup
// may replace it, and the nametable choice at the end wins over the one by mapper kind.
void BungBoard::startGame(std::uint8_t v) {
  // Counts 8 KB banks, from 4 to 64; a high nibble of 7 gives 32 banks, or 256 KB. The minimum of
  // 4 keeps n - 4 below from underflowing.
  const std::uint32_t n = (r_[3] >> 4) * 4u + 4u;
  prgBanks_ = n;
  hasCharacterData_ = busPeek_(0x0609);
  std::copy(programRam_.begin(), programRam_.end(), gameRam_.begin());
  setUnits(0, 1, n - 2, n - 1);
  mapperType_ = static_cast<std::uint8_t>(v >> 5);
  if (mapperType_ == 0) mapperType_ = n == 32 ? 1 : 2;
  switch (mapperType_) {
    case 1: {
      // A 32-bank image without character data starts in the last 32 KB of its first half, pages
      // 12-15; with character data it starts at pages 28-31.
      const std::uint32_t s = n == 32 && hasCharacterData_ == 0 ? 1 : 0;
      const std::uint32_t m = n >> s;
      setUnits(m - 4, m - 3, m - 2, m - 1);
      break;
    }
    case 3:
      setUnits(n - 2, n - 1, n - 4, n - 3);
      break;
    case 4:
      if (hasCharacterData_ == 0) setUnits(0, 1, 14, 15);
      break;
    default:
      break;
  }
  setupGameChips();
  const std::uint8_t kind = mapperKind();
  if (kind == 0) {
    setMirroring((v & 0x10) != 0 ? 0 : 1);
  } else if ((kind == 0x20 || kind == 0x30) && (r_[2] & 0x70) < 0x40) {
    applyNametableMode();
  } else if (kind == 0x10) {
    setNametablePages(0, 0, 0, 0);
  }
  if ((r_[1] & 0x40) == 0) {
    specialArmed_ = false;
    const std::span<const std::uint8_t> image(gameRam_.data(),
                                              std::min<std::size_t>(n * 0x2000, gameRam_.size()));
    if (shared::crc32(image) == kHorizontalGameCrc) setNametablePages(0, 0, 1, 1);
  } else {
    // With bit 6 of r_[1] set, pages 0, 1, 0, 1 replace whatever the mapper kind chose above.
    diskClass_ = 1;
    setNametablePages(0, 1, 0, 1);
  }
}

// Needs prgBanks_ to be set already. The order of the tests matters: MMC1 wins over the MMC2 bit,
// which in turn wins over MMC3.
void BungBoard::setupGameChips() {
  const std::uint32_t n = prgBanks_;
  if (mapperKind() == 0x20) {
    chips_.mmc1.powerOn();
    // MMC1 counts 16 KB banks, so 16 pages of 8 KB make bank 7 the last.
    chips_.mmc1.setFixedLastBank(n / 2 - 1);
    // The control register has five bits, so 0xFF matches no real value and the first control
    // write applies its mirroring.
    appliedMmc1Control_ = 0xFF;
    setUnits(0, 1, n - 2, n - 1);
    setChr8K(0);
  } else if ((r_[1] & 0x80) != 0) {
    chips_.mmc2.powerOn();
    // Selects 4 KB bank 4 for the left pattern table, which agrees with the pages 0x10-0x13 set by
    // hand below.
    chips_.mmc2.writeRegister(0xC000, 4);
    setUnits(0, n - 3, n - 2, n - 1);
    for (unsigned i = 0; i < 4; ++i) {
      ppuWindows_[i] = {kCharacter, 0x10 + i};
      ppuWindows_[4 + i] = {kCharacter, i};
    }
  } else if (mapperKind() == 0x30) {
    chips_.mmc3.powerOn();
    applyMmc3Windows();
  }
}

// The mapper kind decides first; mapperType_ counts only for kind 0. Types without a case ignore
// the write.
void BungBoard::gameWrite(std::uint16_t a, std::uint8_t v) {
  switch (mapperKind()) {
    case 0x10:
      programRam_[gameAddress(a)] = v;  // the game's code area is RAM
      return;
    case 0x20:
      chips_.mmc1.writeRegister(a, v);
      applyMmc1Windows();
      return;
    case 0x30:
      chips_.mmc3.writeRegister(a, v);
      applyMmc3Windows();
      // Only even addresses in $A000-$BFFF reach the MMC3 mirroring register, so other writes
      // leave the nametables alone.
      if ((a & 0xE001) == 0xA000) applyCircuitMirroring(chips_.mmc3);
      return;
    default:
      break;
  }
  switch (mapperType_) {
    case 1: {
      // Bits 2-5 pick the 16 KB bank and bits 0-1 the character bank: 0x2D gives pages 22 and 23
      // and character bank 1.
      const std::uint32_t p = (v >> 2) & 0x0F;
      cpuWindows_[0] = {true, (2 * p) & 0x7F};
      cpuWindows_[1] = {true, (2 * p + 1) & 0x7F};
      setChr8K(v & 3);
      break;
    }
    case 2:
      cpuWindows_[0] = {true, (2u * v) & 0x7F};
      cpuWindows_[1] = {true, (2u * v + 1) & 0x7F};
      break;
    case 3:
      cpuWindows_[2] = {true, (2u * v) & 0x7F};
      cpuWindows_[3] = {true, (2u * v + 1) & 0x7F};
      break;
    case 4: {
      const std::uint32_t p = (v >> 4) & 7;
      setUnits(4 * p, 4 * p + 1, 4 * p + 2, 4 * p + 3);
      // Bit 6 serves both as the top program bank bit and as the top character bank bit: 0x52 maps
      // pages 20-23 and character bank 6.
      setChr8K(((v >> 4) & 4) | (v & 3));
      break;
    }
    case 5:
    case 6:
      setChr8K(v);
      break;
    default:
      break;
  }
}

// Except on the MMC2 path, the bank comes from r_ and not from v, so the register must be stored
// before this call. The low nibble of r_[3] limits the range in 32 KB steps, whatever the bank
// size: 3 allows 128 KB.
void BungBoard::chrRegister(std::uint16_t a, std::uint8_t v) {
  const std::uint32_t h = r_[3] & 0x0F;
  if (loadMode_ != 0) {
    setChr8K(r_[24] & 0x3F);
    return;
  }
  if ((r_[1] & 0x80) != 0) {
    chips_.mmc2.writeRegister(static_cast<std::uint16_t>(0xB000 + (a & 3) * 0x1000),
                              static_cast<std::uint8_t>(v & (h * 8 + 7)));
    applyMmc2Windows();
    return;
  }
  switch (r_[1] & 3) {
    case 0:
      ppuWindows_[a & 7] = {kCharacter, r_[24 + (a & 7)] & (h * 32 + 31)};
      break;
    case 1: {
      // Both addresses of a pair use the even register: a write to slot 5 remaps slots 4 and 5
      // from r_[28].
      const unsigned s = a & 6;
      const std::uint32_t p = (r_[24 + s] & (h * 16 + 15)) * 2;
      ppuWindows_[s] = {kCharacter, p};
      ppuWindows_[s + 1] = {kCharacter, p + 1};
      break;
    }
    case 2:
      setChr4K(a & 4, r_[24 + (a & 4)] & (h * 8 + 7));
      break;
    default:
      setChr8K(r_[24] & (h * 4 + 3));
      break;
  }
}

// Addresses other than $41A4 only refresh nametables held in character RAM, in the a, b, a, b
// layout. A write to $41A4 picks the layout itself.
void BungBoard::nametableRegister(std::uint16_t a, std::uint8_t v) {
  const bool gameNametables = detected_ && (r_[1] & 0x40) == 0;
  if (a != 0x41A4) {
    if (gameNametables) setChrNametables(2);
    return;
  }
  if ((r_[1] & 0x80) != 0) {
    chips_.mmc2.writeRegister(0xF000, v);
    applyCircuitMirroring(chips_.mmc2);
  } else if (gameNametables) {
    if ((v & 0x10) != 0) {
      setChrNametables(v);
    } else {
      setMirroring((v & 2) != 0 ? ((v & 1) != 0 ? 0 : 1) : ((v & 1) != 0 ? 4 : 3));
    }
  }
}

void BungBoard::setChr8K(std::uint32_t c) {
  for (unsigned i = 0; i < 8; ++i) ppuWindows_[i] = {kCharacter, (c & 0x3F) * 8 + i};
}

// Points $2000-$2FFF at character RAM pages named by r_[20] and r_[21]. Bit 4 adds 0x80: with 4
// and 5 in the registers, 0x12 shows pages 0x84, 0x85, 0x84, 0x85.
void BungBoard::setChrNametables(std::uint8_t v) {
  const std::uint32_t base = (v & 0x10) != 0 ? 0x80 : 0;
  const std::uint32_t a = base + r_[20];
  const std::uint32_t b = base + r_[21];
  std::array<std::uint32_t, 4> pages{};
  switch (v & 3) {
    case 0:
      pages = {a, a, a, a};
      break;
    case 1:
      pages = {b, b, b, b};
      break;
    case 2:
      pages = {a, b, a, b};
      break;
    default:
      pages = {a, a, b, b};
      break;
  }
  for (unsigned i = 0; i < 4; ++i) ppuWindows_[8 + i] = {kCharacter, pages[i]};
}

// An index above 4 falls back to row 1, so the table is never read out of bounds.
void BungBoard::setMirroring(std::uint32_t index) {
  const auto& row = kMirroringRows[index > 4 ? 1 : index];
  setNametablePages(row[0], row[1], row[2], row[3]);
}

void BungBoard::applyCircuitMirroring(const hw::MapperCircuit& circuit) {
  const auto m = circuit.mirroring();
  // A circuit that reports no mirroring leaves the current nametables in place.
  if (!m) return;
  switch (*m) {
    case hw::Mirroring::kVertical:
      setNametablePages(0, 1, 0, 1);
      break;
    case hw::Mirroring::kHorizontal:
      setNametablePages(0, 0, 1, 1);
      break;
    case hw::Mirroring::kSinglePage0:
      setNametablePages(0, 0, 0, 0);
      break;
    case hw::Mirroring::kSinglePage1:
      setNametablePages(1, 1, 1, 1);
      break;
  }
}

// Converts the chip's 32 or 16 KB program banks to 8 KB pages, so 16 KB bank 5 becomes pages 10
// and 11.
void BungBoard::applyMmc1Windows() {
  auto& mmc1 = chips_.mmc1;
  if (mmc1.bankSize(hw::BankBus::kProgram, 0x8000) == 0x8000) {
    const std::uint32_t b = mmc1.bankFor(hw::BankBus::kProgram, 0x8000);
    setUnits(4 * b, 4 * b + 1, 4 * b + 2, 4 * b + 3);
  } else {
    const std::uint32_t b = mmc1.bankFor(hw::BankBus::kProgram, 0x8000);
    const std::uint32_t c = mmc1.bankFor(hw::BankBus::kProgram, 0xC000);
    setUnits(2 * b, 2 * b + 1, 2 * c, 2 * c + 1);
  }
  for (unsigned i = 0; i < 8; ++i) {
    const std::uint32_t bank =
        mmc1.bankFor(hw::BankBus::kCharacter, static_cast<std::uint16_t>(i * 0x400));
    if (hasCharacterData_ != 0) {
      // Without character data the small RAM is mapped only in 4 KB character mode; in 8 KB mode
      // the pattern windows keep their earlier pages.
      ppuWindows_[i] = {kCharacter, bank & 0x1FF};
    } else if ((mmc1.control() & 0x10) != 0) {
      ppuWindows_[i] = {kSmallCharacter, bank & 0x1F};
    }
  }
  // The control register's mirroring bits are applied once per change.
  if (mmc1.controlWritten() && mmc1.control() != appliedMmc1Control_) {
    appliedMmc1Control_ = mmc1.control();
    applyCircuitMirroring(mmc1);
  }
}

void BungBoard::applyMmc2Windows() {
  const std::uint32_t left = chips_.mmc2.bankFor(hw::BankBus::kCharacter, 0x0000) & 0x7F;
  const std::uint32_t right = chips_.mmc2.bankFor(hw::BankBus::kCharacter, 0x1000) & 0x7F;
  for (unsigned i = 0; i < 4; ++i) {
    ppuWindows_[i] = {kCharacter, 4 * left + i};
    ppuWindows_[4 + i] = {kCharacter, 4 * right + i};
  }
}

// Must run after each MMC3 register write, since the windows hold copies of the chip's banks.
void BungBoard::applyMmc3Windows() {
  const std::uint32_t n = prgBanks_;
  std::array<std::uint32_t, 4> units{};
  for (unsigned i = 0; i < 4; ++i) {
    std::uint32_t b =
        chips_.mmc3.bankFor(hw::BankBus::kProgram, static_cast<std::uint16_t>(0x8000 + i * 0x2000));
    // The numbers 62 and 63 stand for the last two banks of a full 64-bank image; a 16-bank game
    // gets 14 and 15 instead.
    if (b == 62)
      b = n - 2;
    else if (b == 63)
      b = n - 1;
    units[i] = b;
  }
  setUnits(units[0], units[1], units[2], units[3]);
  for (unsigned i = 0; i < 8; ++i) {
    const std::uint32_t bank =
        chips_.mmc3.bankFor(hw::BankBus::kCharacter, static_cast<std::uint16_t>(i * 0x400));
    ppuWindows_[i] = hasCharacterData_ != 0 ? PpuWindow{kCharacter, bank & 0x1FF}
                                            : PpuWindow{kSmallCharacter, bank & 0x1F};
  }
}

// Looks at the game's own bytes through the current bank registers, so the answer can change when
// the game switches banks.
bool BungBoard::keyNeedsShift(std::uint8_t key) const {
  if (key < 0xC7 || key > 0xD3 || loadMode_ != 0) return false;
  if (programRam_[gameAddress(0xFF81)] == 0x18 && programRam_[gameAddress(0xFF82)] == 0xFE) {
    return false;
  }
  return (programRam_[gameAddress(0xFFED)] & 0x20) != 0;
}

// Acts once per started game. noted_ is set before the bit 6 test, so a game skipped there is not
// looked at again on later calls.
void BungBoard::gameFrameFollowUp() {
  if (!detected_ || !started_ || noted_) return;
  noted_ = true;
  if ((r_[1] & 0x40) != 0) return;
  nextLines_ = 262;
  if (videoStandard) videoStandard(true);
}

}  // namespace velbra::bootstrap
