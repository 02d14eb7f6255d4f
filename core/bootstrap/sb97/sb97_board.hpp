#pragma once
// What the SB97 has where a Famicom has its cartridge: a 1 MB BIOS and 128 KB of program RAM
// paged into $8000-$FFFF, 8 KB of work RAM, 8 KB of character RAM, 2 KB of nametable RAM with
// switchable mirroring, the board registers at $5000-$5607 (program page, control, speech,
// floppy controller) and a nametable-pattern circuit that makes background tiles of chosen
// nametables use pattern table 1.

#include <cstdint>
#include <vector>

#include "contracts/hardware/bus.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/mapper_chips/nametable_circuits.hpp"
#include "logic/hardware/speech/speech_lpc.hpp"
#include "logic/hardware/storage/upd765/fdc_upd765.hpp"

namespace velbra::bootstrap {

class Sb97Board {
 public:
  static constexpr std::size_t kBiosSize = 1048576;

  enum class Kind : std::uint8_t { nothing, registers, bios, programRam, workRam };
  struct Target {
    Kind kind = Kind::nothing;
    std::uint32_t value = 0;  // the address for registers, else the offset
  };
  struct VideoTarget {
    bool patternArea = false;
    std::uint32_t offset = 0;
  };
  struct Registers {
    std::uint8_t programPage, control;
    bool programRamMode, thirtyTwoKilobyteMode, horizontalMirroring, tableSwitch;
  };

  // "hardware.invalidArgument" for a BIOS that is not 1,048,576 bytes.
  Sb97Board(std::vector<std::uint8_t> bios, logic::hardware::IrqWire& irq,
            logic::hardware::FdcUpd765& fdc, logic::hardware::SpeechLpc& speech);
  Sb97Board(const Sb97Board&) = delete;
  Sb97Board& operator=(const Sb97Board&) = delete;

  class CpuSide final : public contracts::hardware::BusDevice {
   public:
    explicit CpuSide(Sb97Board& board) : board_(&board) {}
    contracts::hardware::BusValue read(std::uint16_t address) override {
      return board_->readCpu(address, true);
    }
    void write(std::uint16_t address, std::uint8_t value) override {
      board_->writeCpu(address, value);
    }
    contracts::hardware::BusValue peek(std::uint16_t address) override {
      return board_->readCpu(address, false);
    }

   private:
    Sb97Board* board_;
  };

  class VideoSide final : public contracts::hardware::BusDevice {
   public:
    explicit VideoSide(Sb97Board& board) : board_(&board) {}
    contracts::hardware::BusValue read(std::uint16_t address) override;
    void write(std::uint16_t address, std::uint8_t value) override;
    contracts::hardware::BusValue peek(std::uint16_t address) override;

   private:
    Sb97Board* board_;
  };

  CpuSide& cpuSide() { return cpuSide_; }
  VideoSide& videoSide() { return videoSide_; }
  void reset(bool hard);
  Target resolve(std::uint16_t address) const;
  VideoTarget resolveVideo(std::uint16_t address) const;
  Registers registers() const;
  // The board's IRQ source follows the controller's interrupt (status A bit 7).
  void updateFdcIrq();

  const std::vector<std::uint8_t>& bios() const { return bios_; }
  std::vector<std::uint8_t>& programRam() { return programRam_; }
  std::vector<std::uint8_t>& workRam() { return workRam_; }
  std::vector<std::uint8_t>& characterRam() { return characterRam_; }
  std::vector<std::uint8_t>& nametableRam() { return nametableRam_; }
  const logic::hardware::mapper_chips::NametablePattern& circuit() const { return circuit_; }

 private:
  contracts::hardware::BusValue readCpu(std::uint16_t address, bool sideEffects);
  void writeCpu(std::uint16_t address, std::uint8_t value);
  void updateMask();
  std::uint32_t nametableOffset(std::uint32_t a) const {
    const int s = (control_ & 1) != 0 ? 11 : 10;
    return (((a >> s) << 10) & 0x7FFu) | (a & 0x3FFu);
  }

  logic::hardware::IrqWire& irq_;
  std::uint32_t irqSource_;
  logic::hardware::FdcUpd765& fdc_;
  logic::hardware::SpeechLpc& speech_;
  CpuSide cpuSide_{*this};
  VideoSide videoSide_{*this};
  std::vector<std::uint8_t> bios_;
  std::vector<std::uint8_t> programRam_ = std::vector<std::uint8_t>(131072, 0);
  std::vector<std::uint8_t> workRam_ = std::vector<std::uint8_t>(8192, 0);
  std::vector<std::uint8_t> characterRam_ = std::vector<std::uint8_t>(8192, 0);
  std::vector<std::uint8_t> nametableRam_ = std::vector<std::uint8_t>(2048, 0);
  std::uint8_t programPage_ = 0;
  std::uint8_t control_ = 0;
  logic::hardware::mapper_chips::NametablePattern circuit_;
};

}  // namespace velbra::bootstrap
