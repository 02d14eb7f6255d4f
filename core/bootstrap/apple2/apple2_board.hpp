#pragma once
// The Apple II and II+ address space as the 6502 sees it: 48 KB of main RAM, the I/O page
// with its soft switches, the slot ROMs (printer card in slot 1, Disk II boot PROM in slot 6),
// the 16 KB language card and the 12 KB system ROM. Mounted over the whole CPU bus as one
// device; also the video generator's source of display switches and main RAM.

#include <array>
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
#include "logic/hardware/apple2/ram_card128.hpp"
#include "logic/hardware/apple2/video_apple2.hpp"
#include "logic/hardware/printers/interface_card/printer_interface_card.hpp"
#include "logic/hardware/storage/disk2/disk2.hpp"

namespace velbra::bootstrap {

class Apple2Board final : public Apple2FamilyBoard {
 public:
  static constexpr std::size_t kRomSize = 0x3000;
  static constexpr std::size_t kMainRamSize = 0xC000;
  static constexpr std::size_t kLanguageCardSize = 0x4000;
  static constexpr std::size_t kPromSize = 256;

  enum class Region : std::uint8_t {
    kMainRam,
    kIoPage,  // also the printer card's status registers $C1C0-$C1C7
    kPrinterDriver,
    kBootProm,
    kRamCard,
    kLanguageCard,
    kRom,
    kNothing,
  };
  struct Decoded {
    Region region;
    std::uint32_t offset;
  };

  // "hardware.invalidArgument" for a ROM that is not 12,288 bytes.
  Apple2Board(std::vector<std::uint8_t> rom, std::span<const std::uint8_t, kPromSize> bootProm,
              contracts::hardware::MasterClock& clock, logic::hardware::KeyboardApple2& keyboard,
              logic::hardware::Disk2& disk, logic::hardware::Apple2Speaker& speaker,
              contracts::hardware::TapeLine& tape, contracts::hardware::ParallelPort& printerPort,
              std::int64_t clocksPerCycle);

  contracts::hardware::BusValue read(std::uint16_t address) override;
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t address) override;

  void videoState(logic::hardware::VideoState& state) const override;
  std::uint8_t readMain(std::uint16_t address) const override {
    return mainRam_[address % kMainRamSize];
  }
  std::uint8_t readAux(std::uint16_t /*address*/) const override { return 0; }

  void reset(bool powerOn) override;
  void setJoystick(std::uint8_t buttons) override { switches_.setJoystick(buttons); }
  Decoded decodeAddress(std::uint16_t address) const;

  std::span<std::uint8_t> mainRam() { return mainRam_; }
  std::span<std::uint8_t> languageCardRam() { return languageCard_; }
  std::span<const std::uint8_t> rom() const { return rom_; }
  std::span<const std::uint8_t> bootProm() const { return bootProm_; }
  logic::hardware::PrinterInterfaceCard& printerCard() { return printerCard_; }

  // Switches, for the debugger and tests.
  const Apple2Switches& switches() const { return switches_; }
  bool text() const { return switches_.text; }
  bool mixed() const { return switches_.mixed; }
  bool page2() const { return switches_.page2; }
  bool hires() const { return switches_.hires; }
  bool annunciator(std::uint32_t n) const { return switches_.annunciators[n & 3]; }
  bool languageCardReadRam() const { return switches_.lcReadRam; }
  bool languageCardWriteRam() const { return switches_.lcWriteRam; }
  bool languageCardBank2() const { return switches_.lcBank2; }
  std::uint32_t languageCardWriteCount() const { return switches_.lcWriteCount; }
  std::uint8_t paddle(std::uint32_t n) const { return switches_.paddles[n & 3]; }
  bool button(std::uint32_t n) const { return switches_.buttons[n & 1]; }

 private:
  contracts::hardware::BusValue ioRead(std::uint32_t offset, bool sideEffects);

  std::vector<std::uint8_t> rom_;
  std::span<const std::uint8_t, kPromSize> bootProm_;
  logic::hardware::PrinterInterfaceCard printerCard_;

  std::vector<std::uint8_t> mainRam_;
  std::vector<std::uint8_t> languageCard_;
  Apple2Switches switches_;
  Apple2IoPage io_;
};

}  // namespace velbra::bootstrap
