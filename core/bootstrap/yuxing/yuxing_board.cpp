#include "bootstrap/yuxing/yuxing_board.hpp"

#include <algorithm>
#include <string>

#include "bootstrap/hardware/machine_media.hpp"
#include "logic/machines/known_roms.hpp"
#include "shared/crc32.hpp"

namespace velbra::bootstrap {

namespace ch = contracts::hardware;

namespace {

// The large memory model belongs to the known "yuxingc" and "yuxingd" dumps; every other
// ROM, the later models' included, gets the small one.
bool isLargeModel(std::uint32_t crc) {
  const auto known = logic::machines::findKnownRom(crc);
  return known && (known->machine == "yuxingc" || known->machine == "yuxingd");
}

bool isRegister(std::uint16_t a) {
  if ((a & 0xFE4F) == 0x4244) return true;  // the floppy controller's window
  switch (a) {
    case 0x4200:
    case 0x4201:
    case 0x4202:
    case 0x4203:
    case 0x4205:
    case 0x4207:
    case 0x4302:
    case 0x4303:
    case 0x4304:
    case 0x4305:
    case 0x4700:
    case 0x4701:
    case 0x4800:
    case 0x5002:
    case 0x5004:
    case 0x5005:
    case 0x5500:
    case 0x5501:
      return true;
    default:
      return false;
  }
}

std::uint8_t floppyPort(std::uint16_t a) {
  return static_cast<std::uint8_t>(((a >> 4) & 3) << 1 | ((a >> 7) & 1));
}

}  // namespace

YuxingBoard::YuxingBoard(std::vector<std::uint8_t> rom, logic::hardware::FdcUpd765& fdc,
                         logic::hardware::SpeechLpc& speech,
                         logic::hardware::YuxingKeyboard& keyboard,
                         logic::hardware::mapper_chips::Mmc3& mmc3)
    : fdc_(fdc), speech_(speech), keyboard_(keyboard), mmc3_(mmc3), rom_(std::move(rom)) {
  bitmapText_.powerOn();
  hardware::checkImageSize(rom_.size(), kRomSize, "裕兴的 ROM");
  const bool large = isLargeModel(shared::crc32(rom_));
  programMask_ = large ? 0x3F : 0x07;
  characterMask_ = large ? 0x0F : 0x03;
  reset(true);
}

void YuxingBoard::clearMemories() {
  for (auto* ram : {&programRam_, &mmc3WorkRam_, &staticRam_, &characterRam_, &nametableRam_}) {
    std::fill(ram->begin(), ram->end(), 0);
  }
}

void YuxingBoard::reset(bool hard) {
  if (hard) clearMemories();
  reg4800_ = reg5500_ = reg5501_ = pageRegister_ = 0;
  mmc3Mode_ = false;
  horizontalMirroring_ = false;
  mmc3_.powerOn();
  bitmapText_.powerOn();
  updateWindows();
  updateTextMode();
}

void YuxingBoard::updateTextMode() {
  textMode_ = !mmc3Mode_ && (reg4800_ & 0x80) != 0 && (reg5500_ & 0x80) == 0;
  bitmapText_.writeRegister(0, textMode_ ? 1 : 0);
}

void YuxingBoard::updateWindows() {
  const auto unit = [](std::uint32_t u) { return static_cast<std::uint64_t>(u & 0x7F) << 13; };
  if ((reg5500_ & 0x04) == 0) {
    // ROM mode: one 32 KB page chosen by reg4800 bits 0-4.
    const std::uint32_t b = reg4800_ * 4u;
    for (std::uint32_t i = 0; i < 4; ++i) windows_[1 + i] = {Kind::rom, unit(b + i)};
  } else if (mmc3Mode_) {
    windows_[0] = {Kind::mmc3WorkRam, 0};
    return;
  } else if ((reg5500_ & 0x40) == 0) {
    // 16 KB pages; the last page stays at $C000.
    windows_[1] = {Kind::programRam, unit(pageRegister_ * 2u)};
    windows_[2] = {Kind::programRam, unit(pageRegister_ * 2u + 1)};
    windows_[3] = {Kind::programRam, unit(programMask_ * 2u)};
    windows_[4] = {Kind::programRam, unit(programMask_ * 2u + 1)};
  } else {
    const std::uint32_t b = (pageRegister_ >> 1) * 4u;
    for (std::uint32_t i = 0; i < 4; ++i) windows_[1 + i] = {Kind::programRam, unit(b + i)};
  }
  horizontalMirroring_ = (reg5500_ & 0x08) != 0;
  const std::uint32_t low = reg5500_ & 3u;
  if (low != 0 && programMask_ < 8) {
    windows_[0] = {Kind::staticRam, static_cast<std::uint64_t>(low) << 13};
  } else {
    windows_[0] = {Kind::programRam, static_cast<std::uint64_t>((programMask_ & 0x3Cu) | low)
                                         << 13};
  }
}

void YuxingBoard::applyMmc3Windows() {
  for (std::uint32_t i = 0; i < 4; ++i) {
    const auto address = static_cast<std::uint16_t>(0x8000 + i * 0x2000);
    const std::uint32_t b = mmc3_.bankFor(ch::BankBus::kProgram, address);
    windows_[1 + i] = {Kind::programRam, static_cast<std::uint64_t>(b & 0x3F) << 13};
  }
}

std::uint32_t YuxingBoard::patternAddress(std::uint16_t a, bool forRender) const {
  std::uint32_t result;
  if (mmc3Mode_) {
    // The two halves of the 8 KB page number trade places.
    const std::uint32_t b = mmc3_.bankFor(ch::BankBus::kCharacter, a);
    const std::uint32_t p = characterMask_ & (b >> 3);
    const std::uint32_t unit = (b & 7) | ((p >> 2) & 3) << 3 | (p & 3) << 5;
    result = unit << 10 | (a & 0x3FFu);
  } else if (forRender && (reg4800_ & 0x80) != 0 && (reg5500_ & 0x80) != 0 && (a & 0x1000) != 0) {
    // Four-way split: each quarter of the screen takes its own 32 KB of character RAM.
    const std::uint32_t quarter = (bitmapText_.tracker().lastNametableAddress() >> 8) & 3;
    result = (a & 0x0FFFu) | 0x1000u | (reg5501_ & 3u) << 13 | quarter << 15;
  } else {
    result = static_cast<std::uint32_t>(reg5501_ & characterMask_) << 13 | (a & 0x1FFFu);
  }
  return result & 0x1FFFF;
}

std::uint8_t* YuxingBoard::memory(Kind kind, std::uint64_t offset) {
  switch (kind) {
    case Kind::rom:
      return offset < rom_.size() ? &rom_[offset] : nullptr;
    case Kind::programRam:
      return offset < programRam_.size() ? &programRam_[offset] : nullptr;
    case Kind::mmc3WorkRam:
      return offset < mmc3WorkRam_.size() ? &mmc3WorkRam_[offset] : nullptr;
    case Kind::staticRam:
      return offset < staticRam_.size() ? &staticRam_[offset] : nullptr;
    default:
      return nullptr;
  }
}

YuxingBoard::Decoded YuxingBoard::decodeCpu(std::uint16_t address) const {
  if (address >= 0x6000) {
    const Window& w = windows_[(address >> 13) - 3];
    return {w.kind, w.offset + (address & 0x1FFFu)};
  }
  if (address >= 0x4100 && isRegister(address)) return {Kind::registers, address};
  return {};
}

ch::BusValue YuxingBoard::readCpu(std::uint16_t address, bool sideEffects) {
  if (address < 0x4100) return ch::driven(0);
  const Decoded d = decodeCpu(address);
  switch (d.kind) {
    case Kind::nothing:
      return ch::kUndriven;
    case Kind::registers:
      break;
    default: {
      const std::uint8_t* byte = memory(d.kind, d.offset);
      return byte != nullptr ? ch::driven(*byte) : ch::kUndriven;
    }
  }
  const auto floppy = [&](std::uint8_t port) {
    return ch::driven(sideEffects ? fdc_.read(port) : fdc_.peek(port));
  };
  if ((address & 0xFE4F) == 0x4244) return floppy(floppyPort(address));
  switch (address) {
    case 0x4207:
      return ch::driven(keyboard_.readRows());
    case 0x4304:
      return floppy(4);
    case 0x4305:
      return floppy(5);
    case 0x4701:
      return speech_.read(address);
    case 0x5002:
      return ch::driven(0x02);
    default:
      return ch::kUndriven;
  }
}

void YuxingBoard::writeRegister(std::uint16_t address, std::uint8_t value) {
  if ((address & 0xFE4F) == 0x4244) {
    fdc_.write(floppyPort(address), value);
    return;
  }
  switch (address) {
    case 0x4200:
      fdc_.write(7, value);
      return;  // data rate
    case 0x4201:
      fdc_.write(2, value);
      return;  // digital output register
    case 0x4205:
      fdc_.write(5, value);
      return;
    case 0x4202:
    case 0x4302:
    case 0x5004:
      keyboard_.setRowSelectLow(value);
      return;
    case 0x4203:
    case 0x4303:
    case 0x5005:
      keyboard_.setRowSelectHigh(value);
      return;
    case 0x4700:
      speech_.writeScrambled(value);
      return;
    case 0x4800:
      reg4800_ = value;
      updateWindows();
      break;
    case 0x5501:
      reg5501_ = value;
      mmc3Mode_ = (value & 0x80) != 0;
      updateWindows();
      if (mmc3Mode_) applyMmc3Windows();
      break;
    default:
      if ((address & 0xFF01) != 0x5500) return;  // every even address of $5500-$55FE
      reg5500_ = value;
      updateWindows();
      break;
  }
  updateTextMode();
}

void YuxingBoard::CpuSide::write(std::uint16_t address, std::uint8_t value) {
  YuxingBoard& b = *board_;
  if (address < 0x4100) return;
  if (address < 0x6000) {
    b.writeRegister(address, value);
    return;
  }
  if (address < 0x8000) {
    const Window& w = b.windows_[0];
    if (w.kind != Kind::rom) {
      if (std::uint8_t* byte = b.memory(w.kind, w.offset + (address & 0x1FFFu))) *byte = value;
    }
    return;
  }
  if (b.mmc3Mode_) {
    b.mmc3_.writeRegister(address, value);
    if ((address & 0xE001) == 0xA000) b.horizontalMirroring_ = (value & 1) != 0;
    b.applyMmc3Windows();
    return;
  }
  if ((b.reg5500_ & 0x04) != 0) {
    if ((b.reg4800_ & 0x20) != 0) {
      b.pageRegister_ = value & b.programMask_;
    } else {
      const Window& w = b.windows_[(address >> 13) - 3];
      if (w.kind == Kind::programRam) b.programRam_[w.offset + (address & 0x1FFFu)] = value;
    }
  }
  b.updateWindows();
}

ch::BusValue YuxingBoard::VideoSide::read(std::uint16_t address) {
  YuxingBoard& b = *board_;
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  if (b.mmc3Mode_) b.mmc3_.ppuAddressObserved(a);
  // The tracker marks the two pattern fetches after an attribute fetch as the background's.
  b.bitmapText_.ppuAddressObserved(a);
  if (a < 0x2000) {
    const std::uint16_t t = b.bitmapText_.translatePatternAddress(a);
    return ch::driven(b.characterRam_[b.patternAddress(t, true)]);
  }
  return ch::driven(b.nametableRam_[b.nametableOffset(a)]);
}

ch::BusValue YuxingBoard::VideoSide::peek(std::uint16_t address) {
  YuxingBoard& b = *board_;
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  if (a < 0x2000) return ch::driven(b.characterRam_[b.patternAddress(a, false)]);
  return ch::driven(b.nametableRam_[b.nametableOffset(a)]);
}

void YuxingBoard::VideoSide::write(std::uint16_t address, std::uint8_t value) {
  YuxingBoard& b = *board_;
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  if (b.mmc3Mode_) b.mmc3_.ppuAddressObserved(a);
  if (a < 0x2000) {
    b.characterRam_[b.patternAddress(a, false)] = value;
  } else {
    b.nametableRam_[b.nametableOffset(a)] = value;
  }
}

YuxingBoard::VideoDecoded YuxingBoard::decodePpu(std::uint16_t address) const {
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  if (a < 0x2000) return {true, patternAddress(a, false)};
  return {false, nametableOffset(a)};
}

YuxingBoard::Registers YuxingBoard::registers() const {
  const bool split = (reg4800_ & 0x80) != 0;
  return {reg4800_,
          reg5500_,
          reg5501_,
          pageRegister_,
          keyboard_.rowSelect(),
          mmc3Mode_,
          horizontalMirroring_,
          textMode_,
          !mmc3Mode_ && split && (reg5500_ & 0x80) != 0};
}

}  // namespace velbra::bootstrap
