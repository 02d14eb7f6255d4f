#pragma once
// The address space of the CEC learning machines, Apple II compatibles in three models
// (CEC-I, CEC-E, CEC-2000): 64 KB of RAM with the 16 KB language card, a 64 KB two-chip ROM
// that also answers the slot space, a window onto the Chinese font (the ROM's own U33/U34
// chips or the built-in font), the $C0B0 register with its colour bit, and on the CEC-2000
// 256 KB of auxiliary memory in four banks with an Apple IIe compatibility mode ($C071).
// Undecoded reads drive nothing, unlike the Apple II's floating video byte.

#include <cstdint>
#include <span>
#include <vector>

#include "bootstrap/apple2/apple2_family_board.hpp"
#include "bootstrap/apple2/apple2_switches.hpp"
#include "contracts/hardware/printer.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/tape.hpp"
#include "logic/hardware/apple2/apple2_speaker.hpp"
#include "logic/hardware/apple2/keyboard_apple2.hpp"
#include "logic/hardware/printers/interface_card/printer_interface_card.hpp"
#include "logic/hardware/storage/disk2/disk2.hpp"

namespace velbra::bootstrap {

enum class CecModel : std::uint8_t { CecI = 0, CecE = 1, Cec2000 = 2 };

class CecBoard final : public Apple2FamilyBoard {
 public:
  static constexpr std::size_t kProgramRomSize = 0x10000;  // U7, U35
  static constexpr std::size_t kFontRomSize = 0x50000;     // U7, U35, U33, U34
  static constexpr std::size_t kMainRamSize = 0x10000;
  static constexpr std::size_t kLanguageCardSize = 0x4000;
  static constexpr std::size_t kAuxRamSize = 0x40000;  // four 64 KB banks
  static constexpr std::size_t kFontSize = 0x40000;

  enum class Region : std::uint8_t {
    kMainRam,
    kLanguageCard,
    kAuxRam,  // offset = bank x 64K + address
    kAuxLanguageCard,
    kRamCard,
    kRom,          // offset into the ROM file
    kFontRom,      // a byte of U33/U34 (offset into the ROM file), read bit-reversed
    kBuiltinFont,  // offset into the built-in font
    kPrinterDriver,
    kIoPage,  // also the printer card's status registers $C1C0-$C1C7
    kNothing,
  };
  struct Decoded {
    Region region;
    std::uint32_t offset;
  };

  // The CEC switches beside the shared Apple ones; values after reset as initialised.
  struct CecSwitches {
    bool store80 = false;        // $C000/$C001 (compatibility mode)
    bool ramRead = false;        // $C002/$C003: CEC mode: the font and ROM windows
    bool ramWrite = false;       // $C004/$C005: CEC mode: $4000-$BFFF write-protected
    bool internalRom = false;    // $C006/$C007: $C100-$CFFF from the first chip
    bool altZeroPage = false;    // $C008/$C009
    bool slotThreeRom = false;   // $C00A/$C00B
    bool column80 = false;       // $C00C/$C00D (shown on the CEC-2000 only)
    bool altCharset = false;     // $C00E/$C00F (stored and reported only)
    bool doubleHires = false;    // $C05E/$C05F, CEC-2000
    bool ioUdis = false;         // $C07E/$C07F writes, CEC-2000
    std::uint8_t aux = 0x10;     // $C0B0: bits 0-3 font bank, 4 colour, 5 logo at $8000
    std::uint8_t auxMap = 0xFF;  // $C071, CEC-2000: bit 7 CEC mode, bits 0-3 aux bank
  };

  // "hardware.invalidArgument" for a ROM of neither 65,536 nor 327,680 bytes.
  CecBoard(std::vector<std::uint8_t> rom, contracts::hardware::MasterClock& clock,
           logic::hardware::KeyboardApple2& keyboard, logic::hardware::Disk2& disk,
           logic::hardware::Apple2Speaker& speaker, contracts::hardware::TapeLine& tape,
           contracts::hardware::ParallelPort& printerPort, std::int64_t clocksPerCycle,
           CecModel model);

  contracts::hardware::BusValue read(std::uint16_t address) override;
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t address) override;

  void videoState(logic::hardware::VideoState& state) const override;
  std::uint8_t readMain(std::uint16_t address) const override { return mainRam_[address]; }
  std::uint8_t readAux(std::uint16_t address) const override;

  void reset(bool powerOn) override;
  // Buttons 0 and 1 from bits 0 and 1, button 2 from select or start, paddles as the Apple II.
  void setJoystick(std::uint8_t buttons) override;
  // Where a CPU read of `address` lands now.
  Decoded decodeAddress(std::uint16_t address) const;

  // Colour picture allowed (the machine's colour switch); reset leaves it.
  void setColorSwitch(bool on) { colorSwitch_ = on; }
  bool colorSwitch() const { return colorSwitch_; }

  CecModel model() const { return model_; }
  bool hasAuxMemory() const { return model_ == CecModel::Cec2000; }
  // CEC-2000 with $C071 bit 7 clear.
  bool compatibilityMode() const {
    return model_ == CecModel::Cec2000 && (cec_.auxMap & 0x80) == 0;
  }

  std::span<std::uint8_t> mainRam() { return mainRam_; }
  std::span<std::uint8_t> languageCardRam() { return languageCard_; }
  std::span<std::uint8_t> auxRam() { return auxRam_; }
  std::span<std::uint8_t> auxLanguageCardRam() { return auxLanguageCard_; }
  std::span<const std::uint8_t> rom() const { return rom_; }
  logic::hardware::PrinterInterfaceCard& printerCard() { return printerCard_; }

  const Apple2Switches& switches() const { return switches_; }
  const CecSwitches& cec() const { return cec_; }

 private:
  Decoded decodeLow(std::uint16_t address, bool write) const;
  Decoded auxAccess(std::uint16_t address) const;
  contracts::hardware::BusValue storage(Decoded d) const;
  contracts::hardware::BusValue ioRead(std::uint8_t offset, bool sideEffects);
  void display(std::uint8_t offset);
  void languageCard(std::uint8_t offset);

  std::vector<std::uint8_t> rom_;
  std::span<const std::uint8_t> font_;
  contracts::hardware::MasterClock& clock_;
  logic::hardware::KeyboardApple2& keyboard_;
  logic::hardware::Disk2& disk_;
  logic::hardware::Apple2Speaker& speaker_;
  contracts::hardware::TapeLine& tape_;
  logic::hardware::PrinterInterfaceCard printerCard_;
  std::int64_t clocksPerCycle_;
  CecModel model_;

  std::vector<std::uint8_t> mainRam_;
  std::vector<std::uint8_t> languageCard_;
  std::vector<std::uint8_t> auxRam_;
  std::vector<std::uint8_t> auxLanguageCard_;
  Apple2Switches switches_;
  CecSwitches cec_;
  bool colorSwitch_ = true;
};

// The built-in 256 KB Chinese font the Chinese program reads when the ROM has no U33/U34.
std::span<const std::uint8_t, CecBoard::kFontSize> cecBuiltinFont();

}  // namespace velbra::bootstrap
