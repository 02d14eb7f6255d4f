#include "bootstrap/pyramid/pyramid_board.hpp"

#include <algorithm>
#include <string>

#include "bootstrap/hardware/machine_media.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;

PyramidBoard::PyramidBoard(Model model, std::vector<std::uint8_t> rom, hw::TapeLine& tape,
                           hw::ParallelPort* printer, logic::hardware::Disk2* disk)
    : model_(model),
      rom_(std::move(rom)),
      tape_(tape),
      printer_(printer),
      disk_(disk),
      bootImage_(kBootImageSize),
      workRam_(kWorkRamSize),
      characterRam_(kCharacterRamSize),
      nametable_(kNametableSize) {
  hardware::checkImageSize(rom_.size(), kRomSize, "金字塔学习机的 ROM");
  // The last 1 KB of each 8 KB half of the sixteen 16 KB blocks of the ROM's upper half.
  for (std::size_t k = 0; k < 16; ++k) {
    const std::size_t block = 0x40000 + 0x4000 * k;
    std::copy_n(rom_.begin() + static_cast<std::ptrdiff_t>(block + 0x1C00), 1024,
                bootImage_.begin() + static_cast<std::ptrdiff_t>(2048 * k));
    std::copy_n(rom_.begin() + static_cast<std::ptrdiff_t>(block + 0x3C00), 1024,
                bootImage_.begin() + static_cast<std::ptrdiff_t>(2048 * k + 1024));
  }
  reset(true);
}

void PyramidBoard::reset(bool powerOn) {
  if (powerOn) {
    std::fill(workRam_.begin(), workRam_.end(), 0);
    std::fill(characterRam_.begin(), characterRam_.end(), 0);
    std::fill(nametable_.begin(), nametable_.end(), 0);
  }
  regs_.fill(0);
  bitmapText_.powerOn();
  powerOnWindows();
}

void PyramidBoard::setRomWindows(std::uint64_t a, std::uint64_t b, std::uint64_t c,
                                 std::uint64_t d) {
  windows_ = {Window{false, a}, Window{false, b}, Window{false, c}, Window{false, d}};
}

void PyramidBoard::powerOnWindows() {
  if (model_ == Model::Pec586) {
    windows_ = {Window{true, 0}, Window{true, 0x2000}, Window{true, 0x4000}, Window{true, 0x6000}};
  } else {
    setRomWindows(0, 0x2000, 0x7C000, 0x7E000);
  }
}

void PyramidBoard::updateWindows() {
  const std::uint8_t a = regs_[0];
  const std::uint64_t p = a & 0x0F;
  if (model_ == Model::Pec586) {
    if ((a & 0x10) != 0) {
      const std::uint64_t base = (a & 7u) * 0x8000;
      setRomWindows(base, base + 0x2000, base + 0x4000, base + 0x6000);
      return;
    }
    windows_ = {Window{true, 0}, Window{true, 0x2000}, Window{true, 0x4000}, Window{true, 0x6000}};
    if ((a & 0x70) == 0x40) windows_[0] = {false, (p | 0x20) << 13};
    if ((a & 0x70) == 0x60) windows_[0] = {false, (p | 0x30) << 13};
    return;
  }
  switch (a & 0x70) {
    case 0x00:
      setRomWindows(p * 0x4000, p * 0x4000 + 0x2000, 0x7C000, 0x7E000);
      break;
    case 0x20:
      setRomWindows((p | 0x10) * 0x4000, (p | 0x10) * 0x4000 + 0x2000, 0x7C000, 0x7E000);
      break;
    case 0x40:
      setRomWindows(p * 0x4000, p * 0x4000 + 0x2000, 0x78000, 0x7A000);
      break;
    case 0x60: {
      const std::uint64_t low = (p | 0x10) * 0x4000;
      if (a > 0x6B) {
        setRomWindows(low, low + 0x2000, 0x70000, 0x72000);
      } else {
        setRomWindows(low, low + 0x2000, 0x78000, 0x7A000);
      }
      break;
    }
    default:
      break;  // 0x10, 0x30, 0x50, 0x70 leave the windows as they are
  }
}

PyramidBoard::Decoded PyramidBoard::decodeCpuAddress(std::uint16_t a) const {
  if (a < 0x4100) return {};
  if (a < 0x6000) return {kRegister, a};
  if (a < 0x8000) return {kWorkRam, static_cast<std::uint64_t>(a - 0x6000)};
  const Window& w = windows_[(a - 0x8000) >> 13];
  return {w.boot ? kBootImage : kRom, w.offset + (a & 0x1FFFu)};
}

hw::BusValue PyramidBoard::readCpu(std::uint16_t a, bool sideEffects) {
  if (a < 0x4100) return hw::kUndriven;
  if (a < 0x6000) {
    if (disk_ != nullptr && (a & 0xFF00) == 0x5600) {
      return sideEffects ? disk_->read(a & 0xF) : hw::kUndriven;
    }
    if (a == 0x5500) {
      const bool cassette = model_ == Model::Pec9588 && sideEffects && tape_.readLevel();
      return hw::driven(static_cast<std::uint8_t>(0x10 | (cassette ? 0x04 : 0)));
    }
    if (a == 0x5300 && model_ == Model::Pec586) {
      const bool online = printer_ != nullptr && printer_->isAttached();
      const bool cassette = sideEffects && tape_.readLevel();
      return {static_cast<std::uint8_t>((online ? 1 : 0) | (cassette ? 4 : 0)), 0x05};
    }
    return hw::kUndriven;  // the registers cannot be read
  }
  if (a < 0x8000) return hw::driven(workRam_[a - 0x6000]);
  const Window& w = windows_[(a - 0x8000) >> 13];
  const std::uint64_t offset = w.offset + (a & 0x1FFFu);
  return hw::driven(w.boot ? bootImage_[offset] : rom_[offset]);
}

void PyramidBoard::CpuSide::write(std::uint16_t a, std::uint8_t v) {
  PyramidBoard& b = board_;
  if (a < 0x4100 || a >= 0x8000) return;  // ROM and boot image are read-only
  if (a >= 0x6000) {
    b.workRam_[a - 0x6000] = v;
    return;
  }
  const std::uint8_t oldStrobe = b.regs_[1];
  b.regs_[(a >> 8) & 7] = v;
  if (b.disk_ != nullptr && (a & 0xFF00) == 0x5600) b.disk_->write(a & 0xF, v);
  if (a == 0x5100) {
    b.tape_.writeLevel((v & (b.model_ == Model::Pec586 ? 0x04 : 0x01)) != 0);
    if (b.printer_ != nullptr && (oldStrobe & 2) == 0 && (v & 2) != 0) b.printer_->data(b.regs_[2]);
  }
  b.bitmapText_.writeRegister(0, b.regs_[0] & 0x80);
  b.updateWindows();
}

std::uint32_t PyramidBoard::nametableOffset(std::uint16_t a) const {
  const unsigned shift = horizontalMirroring() ? 11 : 10;
  return (((a >> shift) << 10) & 0x7FFu) | (a & 0x3FFu);
}

PyramidBoard::PpuDecoded PyramidBoard::decodePpuAddress(std::uint16_t address) const {
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  if (a < 0x2000) return {a, true};
  return {nametableOffset(a), false};
}

hw::BusValue PyramidBoard::VideoSide::read(std::uint16_t address) {
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  board_.bitmapText_.ppuAddressObserved(a);
  const std::uint16_t b = board_.bitmapText_.translatePatternAddress(a);
  if (b < 0x2000) return hw::driven(board_.characterRam_[b]);
  return hw::driven(board_.nametable_[board_.nametableOffset(b)]);
}

hw::BusValue PyramidBoard::VideoSide::peek(std::uint16_t address) {
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  if (a < 0x2000) return hw::driven(board_.characterRam_[a]);
  return hw::driven(board_.nametable_[board_.nametableOffset(a)]);
}

void PyramidBoard::VideoSide::write(std::uint16_t address, std::uint8_t value) {
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  if (a < 0x2000) {
    board_.characterRam_[a] = value;
  } else {
    board_.nametable_[board_.nametableOffset(a)] = value;
  }
}

}  // namespace velbra::bootstrap
