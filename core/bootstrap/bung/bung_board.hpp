#pragma once
// The Bung machine's system board: BIOS ROM, program, game, save, board and character RAMs
// behind CPU $4100-$FFFF and PPU $0000-$3EFF, the register file $4180-$41BF, the floppy
// controller, serial keyboard and mouse, speech chip, one-bit sound channel, printer latch, a
// programmable cycle or scanline counter with interrupts, a command port and a special
// character video mode. Its BIOS loads programs and FC game images into RAM and hands the
// machine over ($42FC-$42FF); a game then runs on the board's mapper emulation (a register
// mapper, six simple mapper types, or the lent MMC1, MMC2 and MMC3).
//
// Layout: bung_board.cpp (memories, registers, counter, events, sound, command port),
// bung_board_video.cpp (the PPU side and the special character mode), bung_board_game.cpp
// (the hand-over and the game mappers).

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/floppy_drive.hpp"
#include "contracts/hardware/mapper_circuit.hpp"
#include "contracts/hardware/printer.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/keyboards/bung/keyboard_bung.hpp"
#include "logic/hardware/mapper_chips/mmc1.hpp"
#include "logic/hardware/mapper_chips/mmc2.hpp"
#include "logic/hardware/mapper_chips/mmc3.hpp"
#include "logic/hardware/mice/shift_mice.hpp"
#include "logic/hardware/ppu2c02/ppu2c02.hpp"
#include "logic/hardware/speech/speech_lpc.hpp"
#include "logic/hardware/storage/upd765/fdc_upd765.hpp"

namespace velbra::bootstrap {

class BungBoard final : public contracts::hardware::EventListener {
 public:
  static constexpr std::size_t kProgramRamSize = 524288;
  static constexpr std::size_t kGameRamSize = 1048576;
  static constexpr std::size_t kSaveRamSize = 32768;
  static constexpr std::size_t kBoardRamSize = 8192;
  static constexpr std::size_t kCharacterRamSize = 524288;
  static constexpr std::size_t kSmallCharacterRamSize = 32768;
  static constexpr std::size_t kNametableSize = 4096;
  static constexpr std::size_t kTileBankSize = 4096;
  // Whole-image CRC-32 of the 128 KB BIOS with the variant-2 memory map.
  static constexpr std::uint32_t kVariant2Crc = 0x3007069B;

  struct GameChips {
    logic::hardware::mapper_chips::Mmc1& mmc1;
    logic::hardware::mapper_chips::Mmc2& mmc2;
    logic::hardware::mapper_chips::Mmc3& mmc3;
  };
  enum CpuKind : std::uint8_t {
    kNothing = 0,
    kRegister,
    kBoardRam,
    kBios,
    kProgramRam,
    kGameRam,
    kSaveRam
  };
  enum PpuKind : std::uint8_t { kCharacter = 0, kSmallCharacter = 1, kNametable = 2 };
  struct Decoded {
    std::uint8_t kind = kNothing;
    std::uint32_t offset = 0;
  };
  using BusPeek = std::function<std::uint8_t(std::uint16_t)>;

  // 0 for a 32 KB BIOS, 1 for a 128 KB one, 2 for the 128 KB BIOS of kVariant2Crc.
  static std::uint8_t biosVariant(const std::vector<std::uint8_t>& bios);

  // Throws "hardware.invalidArgument" for a BIOS of neither 32 KB nor 128 KB and for
  // periods not above 0. printer may be null.
  BungBoard(std::vector<std::uint8_t> bios, contracts::hardware::Scheduler& scheduler,
            logic::hardware::IrqWire& irq, logic::hardware::Ppu2c02& ppu,
            logic::hardware::FdcUpd765& fdc, contracts::hardware::FloppyDrive& drive,
            logic::hardware::SpeechLpc& speech, logic::hardware::KeyboardBung& keyboard,
            logic::hardware::MouseBung& mouse, GameChips chips,
            contracts::hardware::ParallelPort* printer, BusPeek busPeek, std::int64_t lineLength,
            std::int64_t cpuCycle);
  ~BungBoard() override;
  BungBoard(const BungBoard&) = delete;
  BungBoard& operator=(const BungBoard&) = delete;

  contracts::hardware::BusDevice& cpuSide() { return cpuSide_; }
  contracts::hardware::BusDevice& ppuPort() { return ppuPort_; }
  contracts::hardware::BusDevice& videoSide() { return videoSide_; }

  // Called with true when a floppy game takes the machine over (262-line timing).
  std::function<void(bool)> videoStandard;

  void reset(bool hard);
  void startEvents();
  void stopEvents();
  void onEvent(contracts::hardware::MasterTime time, std::int32_t tag) override;
  // Adds the one-bit sound channel's output since the last call.
  void collectAudio(std::vector<float>& samples);

  Decoded decodeCpu(std::uint16_t address) const;
  Decoded decodePpu(std::uint16_t address) const;
  std::uint16_t timerValue() const;
  // Four 1 KB pattern slots from `first` show character RAM pages 4 x bank + 0..3.
  void setChr4K(unsigned first, std::uint32_t bank);

  std::uint8_t variant() const { return variant_; }
  bool loadMode() const { return loadMode_ != 0; }
  bool gameDetected() const { return detected_; }
  bool gameStarted() const { return started_; }
  std::uint8_t diskClass() const { return diskClass_; }
  bool counterIrqPending() const { return counterIrq_; }
  std::uint8_t reg(unsigned n) const { return r_[n & 63]; }
  std::uint8_t characterMode() const { return r_[20]; }
  std::int32_t linesPerFrame() const { return lines_; }
  std::uint8_t mapperType() const { return mapperType_; }
  std::uint32_t prgBankCount() const { return prgBanks_; }
  // {in game RAM, 8 KB page} of $8000, $A000, $C000, $E000.
  std::pair<bool, std::uint32_t> cpuWindow(unsigned i) const {
    return {cpuWindows_[i & 3].game, cpuWindows_[i & 3].page};
  }
  // {kind, 1 KB page} of PPU slot i ($0000-$2FFF in 1 KB steps).
  std::pair<std::uint8_t, std::uint32_t> ppuWindow(unsigned i) const {
    return {ppuWindows_[i % 12].kind, ppuWindows_[i % 12].page};
  }
  std::array<std::uint8_t, 8> reply() const { return reply_; }

  const std::vector<std::uint8_t>& bios() const { return bios_; }
  std::vector<std::uint8_t>& programRam() { return programRam_; }
  std::vector<std::uint8_t>& gameRam() { return gameRam_; }
  std::vector<std::uint8_t>& saveRam() { return saveRam_; }
  std::vector<std::uint8_t>& boardRam() { return boardRam_; }
  std::vector<std::uint8_t>& characterRam() { return characterRam_; }
  std::vector<std::uint8_t>& smallCharacterRam() { return smallCharacterRam_; }
  std::vector<std::uint8_t>& nametable() { return nametable_; }
  std::vector<std::uint8_t>& tileBanks() { return tileBanks_; }

 private:
  class CpuSide final : public contracts::hardware::BusDevice {
   public:
    explicit CpuSide(BungBoard& board) : board_(board) {}
    contracts::hardware::BusValue read(std::uint16_t address) override {
      return board_.readCpu(address, true);
    }
    void write(std::uint16_t address, std::uint8_t value) override {
      board_.writeCpu(address, value);
    }
    contracts::hardware::BusValue peek(std::uint16_t address) override {
      return board_.readCpu(address, false);
    }

   private:
    BungBoard& board_;
  };
  class PpuPort final : public contracts::hardware::BusDevice {
   public:
    explicit PpuPort(BungBoard& board) : board_(board) {}
    contracts::hardware::BusValue read(std::uint16_t address) override;
    void write(std::uint16_t address, std::uint8_t value) override;
    contracts::hardware::BusValue peek(std::uint16_t) override {
      return contracts::hardware::kUndriven;
    }

   private:
    BungBoard& board_;
  };
  class VideoSide final : public contracts::hardware::BusDevice {
   public:
    explicit VideoSide(BungBoard& board) : board_(board) {}
    contracts::hardware::BusValue read(std::uint16_t address) override {
      return contracts::hardware::driven(board_.readVideo(address));
    }
    void write(std::uint16_t address, std::uint8_t value) override {
      board_.writeVideo(address, value);
    }
    contracts::hardware::BusValue peek(std::uint16_t address) override {
      return contracts::hardware::driven(board_.windowByte(address & 0x3FFF));
    }

   private:
    BungBoard& board_;
  };

  struct CpuWindow {
    bool game = false;
    std::uint32_t page = 0;
  };
  struct PpuWindow {
    std::uint8_t kind = kCharacter;
    std::uint32_t page = 0;
  };
  struct LevelChange {
    contracts::hardware::MasterTime time = 0;
    double level = 0;
  };

  // CPU side (bung_board.cpp).
  contracts::hardware::BusValue readCpu(std::uint16_t address, bool sideEffects);
  void writeCpu(std::uint16_t address, std::uint8_t value);
  std::uint8_t memoryByte(const Decoded& d) const;
  void writeRegister(std::uint16_t address, std::uint8_t value);
  void writeMemory(std::uint16_t address, std::uint8_t value);
  std::uint8_t sizedBiosByte(std::uint64_t offset) const {
    return bios_[offset & (bios_.size() - 1)];
  }

  // Counter, frame and scanline events.
  void bringCounterUp();
  void rescheduleCounter();
  contracts::hardware::MasterTime lineZeroTime(contracts::hardware::MasterTime time) const;
  void frameEvent(contracts::hardware::MasterTime time);
  void scanlineEvent(contracts::hardware::MasterTime time);
  void updateIrqs();
  bool mouseConditions() const;
  std::uint8_t computeDiskClass() const;

  // Sound channel and command port.
  void soundTo(contracts::hardware::MasterTime time);
  void filterStep(std::int32_t drive, contracts::hardware::MasterTime time);
  void writeSound(std::uint8_t value);
  void writeCommand(std::uint8_t value);

  // Video (bung_board_video.cpp).
  std::uint8_t readVideo(std::uint16_t address);
  void writeVideo(std::uint16_t address, std::uint8_t value);
  std::uint32_t windowOffset(std::uint16_t a, std::uint8_t& kind) const;
  std::uint8_t windowByte(std::uint16_t a) const;
  std::uint8_t specialFetch(std::uint16_t a) const;
  void applyNametableMode();
  void setNametablePages(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);

  // Game mode (bung_board_game.cpp).
  void gameControl(std::uint16_t address, std::uint8_t value);
  void startGame(std::uint8_t value);
  void setupGameChips();
  std::uint32_t gameAddress(std::uint16_t address) const;
  std::uint8_t mapperKind() const { return r_[1] & 0x30; }
  void gameWrite(std::uint16_t address, std::uint8_t value);
  void chrRegister(std::uint16_t address, std::uint8_t value);
  void nametableRegister(std::uint16_t address, std::uint8_t value);
  void setUnits(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
  void setChr8K(std::uint32_t c);
  void setChrNametables(std::uint8_t v);
  void setMirroring(std::uint32_t index);
  void applyCircuitMirroring(const contracts::hardware::MapperCircuit& circuit);
  void applyMmc1Windows();
  void applyMmc2Windows();
  void applyMmc3Windows();
  bool keyNeedsShift(std::uint8_t key) const;
  void gameFrameFollowUp();

  std::vector<std::uint8_t> bios_;
  std::uint8_t variant_;
  contracts::hardware::Scheduler& scheduler_;
  logic::hardware::IrqWire& irq_;
  std::uint32_t counterSource_;
  std::uint32_t keyboardSource_;
  std::uint32_t mouseSource_;
  logic::hardware::Ppu2c02& ppu_;
  logic::hardware::FdcUpd765& fdc_;
  contracts::hardware::FloppyDrive& drive_;
  logic::hardware::SpeechLpc& speech_;
  logic::hardware::KeyboardBung& keyboard_;
  logic::hardware::MouseBung& mouse_;
  GameChips chips_;
  contracts::hardware::ParallelPort* printer_;
  BusPeek busPeek_;
  std::int64_t lineLength_;
  std::int64_t cpuCycle_;
  double soundPeriod_;

  CpuSide cpuSide_{*this};
  PpuPort ppuPort_{*this};
  VideoSide videoSide_{*this};

  std::vector<std::uint8_t> programRam_, gameRam_, saveRam_, boardRam_, characterRam_,
      smallCharacterRam_, nametable_, tileBanks_;

  std::array<std::uint8_t, 64> r_{};
  std::uint8_t loadMode_ = 1;
  std::array<CpuWindow, 4> cpuWindows_{};
  std::array<PpuWindow, 12> ppuWindows_{};

  // Counter and scanline counter.
  std::uint16_t counter_ = 0;
  contracts::hardware::MasterTime counterBase_ = 0;
  bool counterRunning_ = false;
  bool counterDown_ = false;
  bool counterEnable_ = false;
  bool counterIrq_ = false;
  contracts::hardware::EventId counterEvent_ = 0;
  std::uint8_t scanlineCounter_ = 0;
  std::int32_t lastLine_ = -2;
  bool scanlineIrq_ = false;
  contracts::hardware::EventId scanlineEvent_ = 0;
  std::int32_t lines_ = 312;
  std::int32_t nextLines_ = 312;
  contracts::hardware::MasterTime nextFrameTime_ = 0;
  contracts::hardware::EventId frameEvent_ = 0;

  bool diskSeen_ = false;
  std::uint8_t diskClass_ = 0;
  bool mousePending_ = false;
  std::uint8_t lastButtons_ = 0;
  std::uint8_t printerLatch_ = 0;
  std::uint8_t lastStrobe_ = 0;

  std::array<std::uint8_t, 8> reply_{};
  std::uint8_t replyPosition_ = 8;
  std::uint8_t command_ = 0;
  std::uint8_t parametersLeft_ = 0;

  std::uint8_t soundMode_ = 0;
  bool driveBit_ = false;
  bool toggle_ = false;
  bool dividedBit_ = false;
  std::int32_t integrator_ = 0, filter1_ = 0, filter2_ = 0, filter3_ = 0, lastOutput_ = 0;
  double nextDecay_ = 0;
  double nextHalf_ = 0;
  std::vector<LevelChange> soundQueue_;
  double soundLevel_ = 0;
  contracts::hardware::MasterTime previousMix_ = 0;

  bool specialArmed_ = true;
  bool useAttribute_ = false;
  std::uint16_t lastNametableAddress_ = 0x2000;
  bool ppuDataRead_ = false;

  // Game mode.
  bool detected_ = false;
  bool started_ = false;
  bool noted_ = false;
  std::uint32_t prgBanks_ = 4;
  std::uint8_t hasCharacterData_ = 0;
  std::uint8_t mapperType_ = 0;
  std::uint8_t mirrorBits_ = 0;
  std::uint8_t appliedMmc1Control_ = 0xFF;
};

}  // namespace velbra::bootstrap
