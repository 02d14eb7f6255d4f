#include "bootstrap/sb2000/sb2000_devices.hpp"

namespace velbra::bootstrap {

namespace ch = contracts::hardware;

void Sb2000ProgramMemory::write(std::uint16_t address, std::uint8_t value) {
  const std::uint32_t p = paging_->page((address >> 12) & 7);
  if (p < 0x80) return;  // BIOS pages ignore writes
  extendedRam_[(p - 0x80) << 12 | (address & 0xFFFu)] = value;
}

ch::BusValue Sb2000ProgramMemory::peek(std::uint16_t address) {
  const std::uint32_t p = paging_->page((address >> 12) & 7);
  const std::uint32_t low = address & 0xFFFu;
  if (p < 0x80) {
    const std::size_t offset = p << 12 | low;
    return ch::driven(offset < bios_.size() ? bios_[offset] : 0);
  }
  return ch::driven(extendedRam_[(p - 0x80) << 12 | low]);
}

ch::BusValue Sb2000WorkWindow::peek(std::uint16_t address) {
  if (sysinit_->mode() == 2) return ch::driven(0x68);
  if (address < 0x5000) return ch::kUndriven;
  return ch::driven(ram_->read(address % ram_->size()));
}

void Sb2000WorkWindow::write(std::uint16_t address, std::uint8_t value) {
  // The window register answers whatever the unlock state.
  if (address == 0x5006 && windowHook_) windowHook_(value);
  if (sysinit_->mode() == 2 || address < 0x5000) return;
  ram_->write(address % ram_->size(), value);
}

std::uint32_t Sb2000FcMapping::prgOffset(std::uint16_t address) const {
  const std::uint32_t s = circuit_->bankSize(ch::BankBus::kProgram, address);
  const std::uint32_t b = circuit_->bankFor(ch::BankBus::kProgram, address);
  return ((s - 1) & address) + window_ * 0x20000u + s * (b & 0x0F);
}

std::uint32_t Sb2000FcMapping::chrOffset(std::uint16_t address) const {
  const std::uint32_t s = circuit_->bankSize(ch::BankBus::kCharacter, address);
  const std::uint32_t b = circuit_->bankFor(ch::BankBus::kCharacter, address);
  return ((s - 1) & address) + window_ * 0x20000u + s * (b & 0x7F);
}

std::uint32_t Sb2000FcMapping::nametableOffset(std::uint16_t address) const {
  std::uint32_t select = (address >> 10) & 1;
  if (const auto mode = circuit_->mirroring()) {
    switch (*mode) {
      case ch::Mirroring::kHorizontal:
        select = (address >> 11) & 1;
        break;
      case ch::Mirroring::kSinglePage0:
        select = 0;
        break;
      case ch::Mirroring::kSinglePage1:
        select = 1;
        break;
      case ch::Mirroring::kVertical:
      default:
        break;
    }
  }
  return 0x2000 + select * 0x400 + (address & 0x3FFu);
}

ch::BusValue Sb2000FcVideo::peek(std::uint16_t address) {
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  if (a < 0x2000) return ch::driven(video_->extendedVram()[mapping_->chrOffset(a)]);
  return ch::driven(video_->characterRam()[mapping_->nametableOffset(a)]);
}

void Sb2000FcVideo::write(std::uint16_t address, std::uint8_t value) {
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  mapping_->circuit().ppuAddressObserved(a);
  // The pattern area is read-only in FC mode.
  if (a >= 0x2000) video_->characterRam()[mapping_->nametableOffset(a)] = value;
}

ch::BusValue Sb2000SuperIo::read(std::uint16_t address) {
  switch (address) {
    case 0x4200:
      return ch::driven(fdc_->readData());
    case 0x4201:
      fdc_->setTerminalCount();
      return ch::driven(fdc_->readData());
    case 0x4203:
      return ch::driven(fdc_->read(3));
    case 0x4204:
      return ch::driven(fdc_->read(4));
    case 0x4205:
      return ch::driven(fdc_->read(5));
    case 0x4207:
      return ch::driven(fdc_->read(7));
    default:
      return peek(address);
  }
}

ch::BusValue Sb2000SuperIo::peek(std::uint16_t address) {
  switch (address) {
    case 0x4202:
      return ch::driven(fdc_->dmaRequest() ? 0x40 : 0x00);
    case 0x4203:
      return ch::driven(static_cast<std::uint8_t>((fdc_->statusA() >> 1) & 0x40));
    case 0x4204:
      return ch::driven(fdc_->peek(4));
    case 0x4205:
      return ch::driven(fdc_->peek(5));
    case 0x4302:
      return speech_->read(address);
    default:
      return ch::driven(0);
  }
}

void Sb2000SuperIo::write(std::uint16_t address, std::uint8_t value) {
  switch (address) {
    case 0x4100:
      fdc_->write(7, value);  // data rate
      break;
    case 0x4101:
    case 0x4202:
      fdc_->write(2, value);  // digital output register
      break;
    case 0x4200:
      fdc_->writeData(value);
      break;
    case 0x4201:
      fdc_->setTerminalCount();
      fdc_->writeData(value);
      break;
    case 0x4204:
      fdc_->setResetLine(((value >> 6) & 1) != 0);
      break;
    case 0x4205:
      fdc_->write(5, value);
      break;
    case 0x4207:
      fdc_->write(7, value);
      break;
    case 0x4300:
      video_->setPage(value);
      break;
    case 0x4301:
      if (value == kSwitchValue && fcSwitchHook_) fcSwitchHook_();
      break;
    case 0x4302:
      speech_->write(address, value);
      break;
    default:
      break;
  }
}

}  // namespace velbra::bootstrap
