#pragma once
// The main board of the BBK floppy learning machines: BIOS ROM, DRAM, 256 KB of character RAM
// and 2 KB of nametable RAM behind CPU $4020-$FFFF and PPU $0000-$3EFF, the register block at
// $FF00-$FFFF (memory windows, character pages, mirroring, an MMC3-compatible mode, a split-
// screen mode, the scanline counter, the floppy controller, speech chip and printer port) and
// the line clock that drives the scanline counter.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/printer.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/mapper_chips/mmc3.hpp"
#include "logic/hardware/ppu2c02/ppu2c02.hpp"
#include "logic/hardware/speech/speech_lpc.hpp"
#include "logic/hardware/storage/upd765/fdc_upd765.hpp"

namespace velbra::bootstrap {

struct BbgVariant {
  std::string_view id;
  std::uint64_t biosSize = 0;
  std::uint64_t dramSize = 0;
  std::uint64_t characterPageMask = 0;
};

inline constexpr BbgVariant kBbg1{"bbg1", 131072, 524288, 31};
inline constexpr BbgVariant kBbg98{"bbg98", 2097152, 2097152, 255};

class BbgBoard final : public contracts::hardware::EventListener {
 public:
  static constexpr std::size_t kCharacterRamSize = 262144;
  static constexpr std::size_t kNametableSize = 2048;

  enum class Target : std::uint8_t { none, reg, bios, dram };
  struct Decoded {
    Target kind = Target::none;
    std::uint64_t offset = 0;
  };
  struct PpuDecoded {
    std::uint64_t offset = 0;
    bool isPattern = false;
  };
  struct State {
    std::uint8_t videoControl, prgBank0, prgBank1;
    bool ramEnable;
    std::uint8_t cdBank, efBank;
    bool forceRam;
    std::uint8_t scanlineCounter;
    bool mmc3Mode, splitMode;
  };

  // Throws "hardware.invalidArgument" for sizes the variant or the image get wrong.
  BbgBoard(const BbgVariant& variant, std::vector<std::uint8_t> bios,
           contracts::hardware::Scheduler& scheduler, logic::hardware::IrqWire& irq,
           logic::hardware::Ppu2c02& ppu, logic::hardware::FdcUpd765& fdc,
           contracts::hardware::ParallelPort& printer, logic::hardware::SpeechLpc& speech,
           logic::hardware::mapper_chips::Mmc3& mmc3, std::int64_t lineLength,
           std::int64_t dotLength);
  ~BbgBoard() override;
  BbgBoard(const BbgBoard&) = delete;
  BbgBoard& operator=(const BbgBoard&) = delete;

  contracts::hardware::BusDevice& cpuSide() { return cpuSide_; }
  contracts::hardware::BusDevice& ppuPort() { return ppuPort_; }
  contracts::hardware::BusDevice& videoSide() { return videoSide_; }

  void reset(bool hard);
  // The line clock: first line event 260 dots from now; stop cancels it.
  void start();
  void stop();
  void onEvent(contracts::hardware::MasterTime time, std::int32_t tag) override;

  Decoded decodeCpu(std::uint16_t address) const;
  PpuDecoded decodePpu(std::uint16_t address) const;
  State state() const;
  std::uint32_t line() const { return line_; }
  bool irqAsserted() const { return irqAsserted_; }
  std::uint32_t resolvedPage(std::size_t slot) const { return resolved_[slot & 7]; }

  const BbgVariant& variant() const { return variant_; }
  const std::vector<std::uint8_t>& bios() const { return bios_; }
  std::vector<std::uint8_t>& dram() { return dram_; }
  std::vector<std::uint8_t>& characterRam() { return chr_; }
  std::array<std::uint8_t, kNametableSize>& nametable() { return nametable_; }

 private:
  class CpuSide final : public contracts::hardware::BusDevice {
   public:
    explicit CpuSide(BbgBoard& board) : board_(board) {}
    contracts::hardware::BusValue read(std::uint16_t address) override;
    void write(std::uint16_t address, std::uint8_t value) override;
    contracts::hardware::BusValue peek(std::uint16_t address) override;

   private:
    BbgBoard& board_;
  };
  class PpuPort final : public contracts::hardware::BusDevice {
   public:
    explicit PpuPort(BbgBoard& board) : board_(board) {}
    contracts::hardware::BusValue read(std::uint16_t address) override;
    void write(std::uint16_t address, std::uint8_t value) override;
    contracts::hardware::BusValue peek(std::uint16_t address) override;

   private:
    BbgBoard& board_;
  };
  class VideoSide final : public contracts::hardware::BusDevice {
   public:
    explicit VideoSide(BbgBoard& board) : board_(board) {}
    contracts::hardware::BusValue read(std::uint16_t address) override;
    void write(std::uint16_t address, std::uint8_t value) override;
    contracts::hardware::BusValue peek(std::uint16_t address) override;

   private:
    BbgBoard& board_;
  };

  bool dramHigh() const { return highDram_ || forceRam_; }
  std::uint64_t workOffset(std::uint16_t address) const { return workBase_ + (address - 0x4000u); }
  // DRAM or BIOS offset of $8000-$FFFF with MMC3 mode off ($FF00-$FFFF registers aside).
  Decoded decodeWindow(std::uint16_t address) const;
  std::uint64_t mmc3DramOffset(std::uint16_t address) const;
  std::uint8_t byteAt(const Decoded& d) const {
    return d.kind == Target::bios ? bios_[d.offset] : dram_[d.offset];
  }
  std::optional<std::uint8_t> readRegister(std::uint16_t address, bool sideEffects);
  void writeRegister(std::uint16_t address, std::uint8_t value);
  void setVideoControl(std::uint8_t value);
  void refreshPages();
  void loadSplitEntry();
  void setIrq(bool asserted);
  std::uint8_t printerStatus() const;
  std::uint32_t patternOffset(std::uint16_t address) const;
  std::uint32_t nametableOffset(std::uint16_t address) const;

  BbgVariant variant_;
  std::vector<std::uint8_t> bios_;
  std::vector<std::uint8_t> dram_;
  std::vector<std::uint8_t> chr_;
  std::array<std::uint8_t, kNametableSize> nametable_{};
  std::uint64_t workBase_;
  std::uint32_t biosLastBank_;
  std::uint32_t dramLastBank_;

  contracts::hardware::Scheduler& scheduler_;
  logic::hardware::IrqWire& irq_;
  std::uint32_t irqSource_;
  logic::hardware::Ppu2c02& ppu_;
  logic::hardware::FdcUpd765& fdc_;
  contracts::hardware::ParallelPort& printer_;
  logic::hardware::SpeechLpc& speech_;
  logic::hardware::mapper_chips::Mmc3& mmc3_;
  std::int64_t lineLength_;
  std::int64_t dotLength_;

  CpuSide cpuSide_{*this};
  PpuPort ppuPort_{*this};
  VideoSide videoSide_{*this};

  std::uint8_t videoControl_ = 0;
  std::uint8_t mirroring_ = 0;
  bool lineIrqEnable_ = false;
  bool highDram_ = false;
  bool mmc3Mode_ = false;
  bool splitMode_ = false;
  std::uint8_t prgBank0_ = 0;
  std::uint8_t prgBank1_ = 0;
  bool ramEnable_ = false;
  std::uint8_t cdBank_ = 0;
  std::uint8_t efBank_ = 0;
  bool forceRam_ = false;
  std::array<std::uint8_t, 8> pages_{};
  std::array<std::uint32_t, 8> resolved_{};
  std::uint8_t scanlineCounter_ = 0;
  std::uint8_t mmc3Config_ = 0;
  bool speechLatch_ = false;
  std::vector<std::uint8_t> activeCounts_, activePages_, stagedCounts_, stagedPages_;
  std::uint64_t splitIndex_ = 0;
  std::uint32_t programMask_ = 63;
  std::uint32_t characterMask_ = 127;
  bool irqAsserted_ = false;

  std::uint32_t line_ = 0;
  contracts::hardware::EventId lineEvent_ = 0;
  contracts::hardware::MasterTime nextLineTime_ = 0;
};

}  // namespace velbra::bootstrap
