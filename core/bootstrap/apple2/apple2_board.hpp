#pragma once
// The Apple II and II+ address space as the 6502 sees it: 48 KB of main RAM, the I/O page
// with its soft switches, the slot ROMs (printer card in slot 1, Disk II boot PROM in slot 6),
// the 16 KB language card and the 12 KB system ROM. Mounted over the whole CPU bus as one
// device; also the video generator's source of display switches and main RAM.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "contracts/hardware/bus.hpp"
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

class Z80Card;

class Apple2Board final : public contracts::hardware::BusDevice,
                          public logic::hardware::Apple2VideoSource {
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

  void reset(bool powerOn);
  // Game-pad bits: 0-1 buttons, 4 up, 5 down, 6 left, 7 right.
  void setJoystick(std::uint8_t buttons);
  Decoded decodeAddress(std::uint16_t address) const;

  void attachVideo(const logic::hardware::VideoApple2* video) { video_ = video; }
  void attachZ80Card(Z80Card* card) { z80Card_ = card; }
  void attachRamCard(logic::hardware::RamCard128* card) { ramCard_ = card; }

  std::span<std::uint8_t> mainRam() { return mainRam_; }
  std::span<std::uint8_t> languageCardRam() { return languageCard_; }
  std::span<const std::uint8_t> rom() const { return rom_; }
  std::span<const std::uint8_t> bootProm() const { return bootProm_; }
  logic::hardware::PrinterInterfaceCard& printerCard() { return printerCard_; }

  // Switches, for the debugger and tests.
  bool text() const { return text_; }
  bool mixed() const { return mixed_; }
  bool page2() const { return page2_; }
  bool hires() const { return hires_; }
  bool annunciator(std::uint32_t n) const { return annunciators_[n & 3]; }
  bool languageCardReadRam() const { return lcReadRam_; }
  bool languageCardWriteRam() const { return lcWriteRam_; }
  bool languageCardBank2() const { return lcBank2_; }
  std::uint32_t languageCardWriteCount() const { return lcWriteCount_; }
  std::uint8_t paddle(std::uint32_t n) const { return paddles_[n & 3]; }
  bool button(std::uint32_t n) const { return buttons_[n & 1]; }

 private:
  std::uint8_t floatingBus() const;
  std::uint8_t ioRead(std::uint8_t offset, bool sideEffects);
  void displaySwitch(std::uint8_t offset);
  void languageCardRead(std::uint8_t offset);
  bool paddleTiming(std::uint32_t n) const;
  void toggleCassette();
  bool ramCardPage(std::uint16_t address) const {
    return ramCard_ != nullptr && (address & 0xFFF0) == ramCard_->registerBase();
  }

  std::vector<std::uint8_t> rom_;
  std::span<const std::uint8_t, kPromSize> bootProm_;
  contracts::hardware::MasterClock& clock_;
  logic::hardware::KeyboardApple2& keyboard_;
  logic::hardware::Disk2& disk_;
  logic::hardware::Apple2Speaker& speaker_;
  contracts::hardware::TapeLine& tape_;
  logic::hardware::PrinterInterfaceCard printerCard_;
  std::int64_t clocksPerCycle_;
  const logic::hardware::VideoApple2* video_ = nullptr;
  Z80Card* z80Card_ = nullptr;
  logic::hardware::RamCard128* ramCard_ = nullptr;

  std::vector<std::uint8_t> mainRam_;
  std::vector<std::uint8_t> languageCard_;
  bool text_ = true;
  bool mixed_ = false;
  bool page2_ = false;
  bool hires_ = false;
  std::array<bool, 4> annunciators_{};
  bool lcReadRam_ = false;
  bool lcWriteRam_ = false;
  bool lcBank2_ = true;
  std::uint32_t lcWriteCount_ = 0;
  bool cassetteLevel_ = false;
  std::array<bool, 2> buttons_{};
  std::array<std::uint8_t, 4> paddles_{128, 128, 128, 128};
  contracts::hardware::MasterTime paddleTrigger_ = -1'000'000'000;
};

}  // namespace velbra::bootstrap
