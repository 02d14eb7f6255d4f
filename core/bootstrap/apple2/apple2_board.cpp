#include "bootstrap/apple2/apple2_board.hpp"

#include <algorithm>
#include <string>

#include "bootstrap/apple2/z80_card.hpp"
#include "shared/core_error.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;

namespace {

std::vector<std::uint8_t> checkedRom(std::vector<std::uint8_t> rom) {
  if (rom.size() != Apple2Board::kRomSize) {
    throw shared::CoreError("hardware.invalidArgument",
                            "苹果 II 的 ROM 必须是 " + std::to_string(Apple2Board::kRomSize) +
                                " 字节，收到 " + std::to_string(rom.size()) + " 字节");
  }
  return rom;
}

constexpr std::uint8_t bit7(bool on) { return on ? 0x80 : 0x00; }

}  // namespace

Apple2Board::Apple2Board(std::vector<std::uint8_t> rom,
                         std::span<const std::uint8_t, kPromSize> bootProm,
                         hw::MasterClock& clock, logic::hardware::KeyboardApple2& keyboard,
                         logic::hardware::Disk2& disk, logic::hardware::Apple2Speaker& speaker,
                         hw::TapeLine& tape, hw::ParallelPort& printerPort,
                         std::int64_t clocksPerCycle)
    : rom_(checkedRom(std::move(rom))),
      bootProm_(bootProm),
      clock_(clock),
      keyboard_(keyboard),
      disk_(disk),
      speaker_(speaker),
      tape_(tape),
      printerCard_(printerPort),
      clocksPerCycle_(clocksPerCycle),
      mainRam_(kMainRamSize, 0),
      languageCard_(kLanguageCardSize, 0) {}

Apple2Board::Decoded Apple2Board::decodeAddress(std::uint16_t address) const {
  if (address < 0xC000) return {Region::kMainRam, address};
  if (address < 0xC100) return {Region::kIoPage, address - 0xC000u};
  if (address < 0xC11A) return {Region::kPrinterDriver, address - 0xC100u};
  if (address >= 0xC1C0 && address <= 0xC1C7) return {Region::kIoPage, address - 0xC000u};
  if (address >= 0xC600 && address <= 0xC6FF) return {Region::kBootProm, address - 0xC600u};
  if (address >= 0xD000) {
    if (ramCard_ != nullptr && ramCard_->readEnable()) {
      return {Region::kRamCard, ramCard_->translate(address)};
    }
    if (switches_.lcReadRam) return {Region::kLanguageCard, switches_.languageCardOffset(address)};
    return {Region::kRom, address - 0xD000u};
  }
  return {Region::kNothing, 0};
}

std::uint8_t Apple2Board::floatingBus() const {
  if (video_ == nullptr) return 0;
  return readMain(video_->scannerAddress());
}

hw::BusValue Apple2Board::read(std::uint16_t address) {
  const Decoded d = decodeAddress(address);
  switch (d.region) {
    case Region::kMainRam: return hw::driven(mainRam_[d.offset]);
    case Region::kLanguageCard: return hw::driven(languageCard_[d.offset]);
    case Region::kRamCard: return hw::driven(ramCard_->memory()[d.offset]);
    case Region::kRom: return hw::driven(rom_[d.offset]);
    case Region::kBootProm: return hw::driven(bootProm_[d.offset]);
    case Region::kPrinterDriver: return hw::driven(printerCard_.readDriver(d.offset));
    case Region::kNothing: return hw::driven(floatingBus());
    case Region::kIoPage: break;
  }
  if (d.offset >= 0x100) return hw::driven(printerCard_.readStatus(d.offset - 0x1C0));
  const auto offset = static_cast<std::uint8_t>(d.offset);
  if (offset >= 0xE0 && offset <= 0xEF) {
    const hw::BusValue v = disk_.read(offset & 0x0F);
    const std::uint8_t open = floatingBus();
    return hw::driven(static_cast<std::uint8_t>((v.value & v.drivenMask) | (open & ~v.drivenMask)));
  }
  return hw::driven(ioRead(offset, true));
}

hw::BusValue Apple2Board::peek(std::uint16_t address) {
  const Decoded d = decodeAddress(address);
  if (d.region != Region::kIoPage) return read(address);  // storage reads have no side effects
  if (d.offset >= 0x100) return hw::driven(printerCard_.readStatus(d.offset - 0x1C0));
  const auto offset = static_cast<std::uint8_t>(d.offset);
  if (offset >= 0xE0 && offset <= 0xEF) return hw::kUndriven;
  return hw::driven(ioRead(offset, false));
}

std::uint8_t Apple2Board::ioRead(std::uint8_t offset, bool sideEffects) {
  const std::uint8_t key = keyboard_.latch() & 0x7F;
  if (offset < 0x10) return static_cast<std::uint8_t>(key | bit7(keyboard_.strobe()));
  if (offset == 0x10) {
    const std::uint8_t value = static_cast<std::uint8_t>(key | bit7(keyboard_.anyKeyHeld()));
    if (sideEffects) keyboard_.clearStrobe();
    return value;
  }
  if (offset == 0x11) return static_cast<std::uint8_t>(key | bit7(switches_.lcBank2));
  if (offset == 0x12) return static_cast<std::uint8_t>(key | bit7(switches_.lcReadRam));
  if (offset < 0x20) return key;
  const std::uint8_t open = floatingBus();
  if (offset < 0x30) {
    if (sideEffects) switches_.toggleCassette(tape_);
    return open;
  }
  if (offset < 0x40) {
    if (sideEffects) speaker_.toggle(static_cast<std::uint64_t>(clock_.now()));
    return open;
  }
  if (offset < 0x50) return open;
  if (offset < 0x60) {
    if (sideEffects) switches_.display(offset);
    return open;
  }
  if (offset < 0x70) {
    const std::uint8_t low = open & 0x7F;
    switch (offset & 7) {
      case 0: return static_cast<std::uint8_t>(low | bit7(sideEffects && tape_.readLevel()));
      case 1: return static_cast<std::uint8_t>(low | bit7(switches_.buttons[0] || keyboard_.altLeft()));
      case 2: return static_cast<std::uint8_t>(low | bit7(switches_.buttons[1] || keyboard_.altRight()));
      case 3: return static_cast<std::uint8_t>(low | bit7(keyboard_.shiftHeld()));
      default: return static_cast<std::uint8_t>(low | bit7(switches_.paddleTiming(offset & 3, clock_.now(), clocksPerCycle_)));
    }
  }
  if (offset < 0x80) {
    if (sideEffects) switches_.paddleTrigger = clock_.now();
    return open;
  }
  if (offset < 0x90) {
    if (sideEffects) switches_.languageCardRead(offset);
    return open;
  }
  if (sideEffects && ramCardPage(static_cast<std::uint16_t>(0xC000 + offset))) {
    ramCard_->access(offset);
  }
  return open;
}

void Apple2Board::write(std::uint16_t address, std::uint8_t value) {
  if (address < 0xC000) {
    mainRam_[address] = value;
    return;
  }
  if (address >= 0xD000) {
    if (ramCard_ != nullptr && ramCard_->writeEnable()) {
      ramCard_->memory()[ramCard_->translate(address)] = value;
    }
    if (switches_.lcWriteRam) languageCard_[switches_.languageCardOffset(address)] = value;
    return;
  }
  if (address >= 0xC400 && address <= 0xC4FF) {
    if (z80Card_ != nullptr) z80Card_->switchCpu();
    return;
  }
  if (address >= 0xC100) return;
  const auto offset = static_cast<std::uint8_t>(address);
  if (offset == 0x10) {
    keyboard_.clearStrobe();
  } else if (offset >= 0x20 && offset < 0x30) {
    switches_.toggleCassette(tape_);
  } else if (offset >= 0x30 && offset < 0x40) {
    speaker_.toggle(static_cast<std::uint64_t>(clock_.now()));
  } else if (offset >= 0x50 && offset < 0x60) {
    switches_.display(offset);
  } else if (offset >= 0x70 && offset < 0x80) {
    switches_.paddleTrigger = clock_.now();
  } else if (offset >= 0x80 && offset < 0x90) {
    switches_.lcBank2 = (offset & 8) == 0;
  } else if (offset == 0x90) {
    printerCard_.writeData(value);
  } else if (offset == 0x91) {
    printerCard_.writeText(value);
  } else if (offset >= 0xE0 && offset <= 0xEF) {
    disk_.write(offset & 0x0F, value);
  } else if (ramCardPage(address)) {
    ramCard_->access(offset);
  }
}

void Apple2Board::videoState(logic::hardware::VideoState& state) const {
  state = {};
  state.text = switches_.text;
  state.mixed = switches_.mixed;
  state.page2 = switches_.page2;
  state.hires = switches_.hires;
  state.colour = 1;
}

void Apple2Board::reset(bool powerOn) {
  if (powerOn) {
    std::uint32_t x = 0x1D872B41u;
    fillPseudoRandom(x, mainRam_);
    fillPseudoRandom(x, languageCard_);
  }
  switches_.reset();
  if (powerOn) printerCard_.reset();
}

}  // namespace velbra::bootstrap
