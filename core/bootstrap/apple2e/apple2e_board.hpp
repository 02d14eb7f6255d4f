#pragma once
// The Apple IIe and enhanced IIe address space: 64 KB main and 64 KB auxiliary memory (the
// extended 80-column card), each with its own language card, the IIe memory switches
// ($C000-$C00F, read back at $C011-$C01F), the 16 KB internal ROM that also answers the slot
// space, and the Apple II's slot cards (printer card in slot 1, Disk II PROM in slot 6).
// Everything the IIe leaves as it was behaves as on the Apple II board.

#include <cstdint>
#include <span>
#include <vector>

#include "bootstrap/apple2/apple2_family_board.hpp"
#include "bootstrap/apple2/apple2_io_page.hpp"
#include "bootstrap/apple2/apple2_switches.hpp"
#include "contracts/hardware/printer.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/tape.hpp"
#include "logic/hardware/apple2/apple2_speaker.hpp"
#include "logic/hardware/apple2/keyboard_apple2.hpp"
#include "logic/hardware/printers/interface_card/printer_interface_card.hpp"
#include "logic/hardware/storage/disk2/disk2.hpp"

namespace velbra::bootstrap {

class Apple2eBoard final : public Apple2FamilyBoard {
 public:
  static constexpr std::size_t kRomSize = 0x4000;
  static constexpr std::size_t kRamSize = 0xC000;
  static constexpr std::size_t kLanguageCardSize = 0x4000;
  static constexpr std::size_t kPromSize = 256;

  enum class Region : std::uint8_t {
    kMainRam,
    kAuxRam,
    kLanguageCard,
    kAuxLanguageCard,
    kRamCard,
    kRom,  // offset = address - $C000
    kBootProm,
    kPrinterDriver,
    kIoPage,  // also the printer card's status registers $C1C0-$C1C7
    kNothing,
  };
  struct Decoded {
    Region region;
    std::uint32_t offset;
  };

  // The IIe memory switches, one flag each; all off after reset.
  struct MemorySwitches {
    bool store80 = false;      // $C000/$C001: PAGE2 picks main or aux text (and hires) memory
    bool ramRead = false;      // $C002/$C003: $0200-$BFFF reads aux
    bool ramWrite = false;     // $C004/$C005: $0200-$BFFF writes aux
    bool intCxRom = false;     // $C006/$C007: $C100-$CFFF from the internal ROM
    bool altZp = false;        // $C008/$C009: zero page, stack and language card in aux
    bool slotC3Rom = false;    // $C00A/$C00B: $C300-$C3FF from the slot instead of the ROM
    bool column80 = false;     // $C00C/$C00D
    bool altCharset = false;   // $C00E/$C00F
    bool doubleHires = false;  // $C05E on, $C05F off (annunciator 3 inverted)
    bool intC8Rom = false;     // set by touching $C3xx, cleared by touching $CFFF
  };

  // "hardware.invalidArgument" for a ROM that is not 16,384 bytes.
  Apple2eBoard(std::vector<std::uint8_t> rom, std::span<const std::uint8_t, kPromSize> bootProm,
               contracts::hardware::MasterClock& clock, logic::hardware::KeyboardApple2& keyboard,
               logic::hardware::Disk2& disk, logic::hardware::Apple2Speaker& speaker,
               contracts::hardware::TapeLine& tape, contracts::hardware::ParallelPort& printerPort,
               std::int64_t clocksPerCycle, bool enhanced);

  contracts::hardware::BusValue read(std::uint16_t address) override;
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t address) override;

  void videoState(logic::hardware::VideoState& state) const override;
  std::uint8_t readMain(std::uint16_t address) const override {
    return mainRam_[address % kRamSize];
  }
  std::uint8_t readAux(std::uint16_t address) const override { return auxRam_[address % kRamSize]; }

  void reset(bool powerOn) override;
  void setJoystick(std::uint8_t buttons) override { switches_.setJoystick(buttons); }
  // Where a CPU read of `address` lands now.
  Decoded decodeAddress(std::uint16_t address) const { return decode(address, false); }

  std::span<std::uint8_t> mainRam() { return mainRam_; }
  std::span<std::uint8_t> auxRam() { return auxRam_; }
  std::span<std::uint8_t> languageCardRam() { return languageCard_; }
  std::span<std::uint8_t> auxLanguageCardRam() { return auxLanguageCard_; }
  std::span<const std::uint8_t> rom() const { return rom_; }
  std::span<const std::uint8_t> bootProm() const { return bootProm_; }
  logic::hardware::PrinterInterfaceCard& printerCard() { return printerCard_; }

  const Apple2Switches& switches() const { return switches_; }
  const MemorySwitches& memory() const { return memory_; }
  bool enhanced() const { return enhanced_; }

 private:
  Decoded decode(std::uint16_t address, bool write) const;
  // The byte of a storage region (not the I/O page); nothing reads the floating bus.
  contracts::hardware::BusValue storage(Decoded d) const;
  contracts::hardware::BusValue ioRead(std::uint32_t offset, bool sideEffects);
  void doubleHiresSwitch(std::uint8_t offset);
  void touchSlotRom(std::uint16_t address);

  std::vector<std::uint8_t> rom_;
  std::span<const std::uint8_t, kPromSize> bootProm_;
  logic::hardware::KeyboardApple2& keyboard_;
  logic::hardware::PrinterInterfaceCard printerCard_;
  bool enhanced_;

  std::vector<std::uint8_t> mainRam_;
  std::vector<std::uint8_t> auxRam_;
  std::vector<std::uint8_t> languageCard_;
  std::vector<std::uint8_t> auxLanguageCard_;
  Apple2Switches switches_;
  MemorySwitches memory_;
  Apple2IoPage io_;
};

}  // namespace velbra::bootstrap
