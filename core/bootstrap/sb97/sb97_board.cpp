#include "bootstrap/sb97/sb97_board.hpp"

#include <algorithm>
#include <string>

#include "bootstrap/hardware/machine_media.hpp"

namespace velbra::bootstrap {

namespace ch = contracts::hardware;

Sb97Board::Sb97Board(std::vector<std::uint8_t> bios, logic::hardware::IrqWire& irq,
                     logic::hardware::FdcUpd765& fdc, logic::hardware::SpeechLpc& speech)
    : irq_(irq), irqSource_(irq.addSource()), fdc_(fdc), speech_(speech), bios_(std::move(bios)) {
  circuit_.powerOn();
  hardware::checkImageSize(bios_.size(), kBiosSize, "sb97 的 BIOS");
  updateMask();
  irq_.set(irqSource_, false);
}

void Sb97Board::reset(bool hard) {
  if (hard) {
    for (auto* ram : {&programRam_, &workRam_, &characterRam_, &nametableRam_}) {
      std::fill(ram->begin(), ram->end(), 0);
    }
    circuit_.powerOn();
  }
  programPage_ = 0;
  control_ = 0;
  updateMask();
  irq_.set(irqSource_, false);
}

void Sb97Board::updateMask() {
  // Nametable 2 always takes its background tiles from pattern table 1; the table switch adds
  // nametables 1 and 3.
  const std::uint8_t mask = (control_ & 3) == 2 ? 0x0E : 0x04;
  circuit_.writeRegister(0, mask);
}

void Sb97Board::updateFdcIrq() {
  irq_.set(irqSource_, (fdc_.statusA() & 0x80) != 0);
}

Sb97Board::Target Sb97Board::resolve(std::uint16_t address) const {
  const std::uint32_t a = address;
  if (a == 0x5000 || a == 0x5200 || a == 0x5300 || (a >= 0x5500 && a <= 0x5507) ||
      (a >= 0x5600 && a <= 0x5607)) {
    return {Kind::registers, a};
  }
  if (a >= 0x6000 && a < 0x8000) return {Kind::workRam, a - 0x6000};
  if (a < 0x8000) return {};
  const bool ram = (programPage_ & 0x80) != 0;
  if ((control_ & 0x04) != 0) {
    if (ram) return {Kind::programRam, (programPage_ & 3u) * 0x8000 + (a - 0x8000)};
    return {Kind::bios, (programPage_ & 0x1Fu) * 0x8000 + (a - 0x8000)};
  }
  // 16K mode: the first 16 KB of the BIOS stays at $C000, with the vectors.
  if (a >= 0xC000) return {Kind::bios, a - 0xC000};
  if (ram) return {Kind::programRam, (programPage_ & 7u) * 0x4000 + (a - 0x8000)};
  return {Kind::bios, (programPage_ & 0x3Fu) * 0x4000 + (a - 0x8000)};
}

ch::BusValue Sb97Board::readCpu(std::uint16_t address, bool sideEffects) {
  if (address < 0x4100) return ch::driven(0);
  const Target t = resolve(address);
  switch (t.kind) {
    case Kind::bios:
      return ch::driven(bios_[t.value]);
    case Kind::programRam:
      return ch::driven(programRam_[t.value]);
    case Kind::workRam:
      return ch::driven(workRam_[t.value]);
    case Kind::registers:
      if (address == 0x5300) return speech_.read(address);
      if (address >= 0x5600) {
        if (!sideEffects) return ch::driven(fdc_.peek(address & 7));
        const std::uint8_t v = fdc_.read(address & 7);
        updateFdcIrq();
        return ch::driven(v);
      }
      return ch::kUndriven;
    case Kind::nothing:
      break;
  }
  return ch::kUndriven;
}

void Sb97Board::writeCpu(std::uint16_t address, std::uint8_t value) {
  if (address < 0x4100) return;
  const Target t = resolve(address);
  switch (t.kind) {
    case Kind::programRam:
      programRam_[t.value] = value;
      return;
    case Kind::workRam:
      workRam_[t.value] = value;
      return;
    case Kind::registers:
      break;
    default:
      return;
  }
  if (address == 0x5000) {
    programPage_ = value;
  } else if (address == 0x5200) {
    control_ = value;
    updateMask();
  } else if (address == 0x5300) {
    speech_.write(address, value);
  } else if (address >= 0x5500 && address <= 0x5507) {
    // $5500 is the data-rate register, $5501 the digital output register.
    const std::uint8_t port = address == 0x5500 ? 7 : address == 0x5501 ? 2 : (address & 7);
    fdc_.write(port, value);
    updateFdcIrq();
  }
}

ch::BusValue Sb97Board::VideoSide::read(std::uint16_t address) {
  const auto a = static_cast<std::uint16_t>(address & 0x3FFF);
  board_->circuit_.ppuAddressObserved(a);
  const std::uint16_t m = board_->circuit_.translatePatternAddress(a);
  if ((m & 0x3FFF) < 0x2000) return ch::driven(board_->characterRam_[m & 0x1FFF]);
  return ch::driven(board_->nametableRam_[board_->nametableOffset(m)]);
}

ch::BusValue Sb97Board::VideoSide::peek(std::uint16_t address) {
  const std::uint32_t a = address & 0x3FFF;
  if (a < 0x2000) return ch::driven(board_->characterRam_[a]);
  return ch::driven(board_->nametableRam_[board_->nametableOffset(a)]);
}

void Sb97Board::VideoSide::write(std::uint16_t address, std::uint8_t value) {
  const std::uint32_t a = address & 0x3FFF;
  if (a < 0x2000) {
    board_->characterRam_[a] = value;
  } else {
    board_->nametableRam_[board_->nametableOffset(a)] = value;
  }
}

Sb97Board::VideoTarget Sb97Board::resolveVideo(std::uint16_t address) const {
  if (address < 0x2000) return {true, address & 0x3FFFu};
  return {false, nametableOffset(address)};
}

Sb97Board::Registers Sb97Board::registers() const {
  return {programPage_,
          control_,
          (programPage_ & 0x80) != 0,
          (control_ & 0x04) != 0,
          (control_ & 0x01) != 0,
          (control_ & 3) == 2};
}

}  // namespace velbra::bootstrap
