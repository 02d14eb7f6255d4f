#pragma once
// Everything of the Yuxing machines behind the CPU bus from $4100 and behind the PPU's pattern
// and nametable space: the 1 MB system ROM, 1 MB of program RAM, 8 KB of MMC3 work RAM, 32 KB
// of static RAM, 128 KB of character RAM and 2 KB of nametable RAM; the page registers that
// map them into five 8 KB CPU windows and the pattern area; an MMC3 that can take the banking
// over; a bitmap-text circuit for the Chinese-character text mode and the four-way split
// screen; and the I/O registers of the floppy controller, the keyboard matrix and the speech
// chip.
//
// The memory model (large or small) follows from the ROM's CRC-32: the known dumps of the
// large models get the larger page masks.

#include <array>
#include <cstdint>
#include <vector>

#include "contracts/hardware/bus.hpp"
#include "logic/hardware/keyboards/yuxing/yuxing_keyboard.hpp"
#include "logic/hardware/mapper_chips/mmc3.hpp"
#include "logic/hardware/mapper_chips/nametable_circuits.hpp"
#include "logic/hardware/speech/speech_lpc.hpp"
#include "logic/hardware/storage/upd765/fdc_upd765.hpp"

namespace velbra::bootstrap {

class YuxingBoard {
 public:
  static constexpr std::size_t kRomSize = 1048576;

  enum class Kind : std::uint8_t {
    nothing = 0,
    registers = 1,
    rom = 2,
    programRam = 3,
    mmc3WorkRam = 4,
    staticRam = 5
  };
  struct Window {
    Kind kind = Kind::rom;
    std::uint64_t offset = 0;
  };
  struct Decoded {
    Kind kind = Kind::nothing;
    std::uint64_t offset = 0;
  };
  struct VideoDecoded {
    bool characterRam = false;
    std::uint32_t offset = 0;
  };
  struct Registers {
    std::uint8_t reg4800, reg5500, reg5501, pageRegister;
    std::uint16_t keyboardRows;
    bool mmc3Mode, horizontalMirroring, textMode, fourWaySplit;
  };

  // "hardware.invalidArgument" for a ROM that is not 1,048,576 bytes.
  YuxingBoard(std::vector<std::uint8_t> rom, logic::hardware::FdcUpd765& fdc,
              logic::hardware::SpeechLpc& speech, logic::hardware::YuxingKeyboard& keyboard,
              logic::hardware::mapper_chips::Mmc3& mmc3);
  YuxingBoard(const YuxingBoard&) = delete;
  YuxingBoard& operator=(const YuxingBoard&) = delete;

  class CpuSide final : public contracts::hardware::BusDevice {
   public:
    explicit CpuSide(YuxingBoard& board) : board_(&board) {}
    contracts::hardware::BusValue read(std::uint16_t address) override {
      return board_->readCpu(address, true);
    }
    void write(std::uint16_t address, std::uint8_t value) override;
    contracts::hardware::BusValue peek(std::uint16_t address) override {
      return board_->readCpu(address, false);
    }

   private:
    YuxingBoard* board_;
  };

  class VideoSide final : public contracts::hardware::BusDevice {
   public:
    explicit VideoSide(YuxingBoard& board) : board_(&board) {}
    contracts::hardware::BusValue read(std::uint16_t address) override;
    void write(std::uint16_t address, std::uint8_t value) override;
    contracts::hardware::BusValue peek(std::uint16_t address) override;

   private:
    YuxingBoard* board_;
  };

  CpuSide& cpuSide() { return cpuSide_; }
  VideoSide& videoSide() { return videoSide_; }
  void reset(bool hard);
  Decoded decodeCpu(std::uint16_t address) const;
  VideoDecoded decodePpu(std::uint16_t address) const;
  Registers registers() const;
  bool textMode() const { return textMode_; }
  bool largeModel() const { return programMask_ == 0x3F; }
  const Window& window(std::size_t index) const { return windows_[index]; }

  const std::vector<std::uint8_t>& rom() const { return rom_; }
  std::vector<std::uint8_t>& programRam() { return programRam_; }
  std::vector<std::uint8_t>& mmc3WorkRam() { return mmc3WorkRam_; }
  std::vector<std::uint8_t>& staticRam() { return staticRam_; }
  std::vector<std::uint8_t>& characterRam() { return characterRam_; }
  std::vector<std::uint8_t>& nametableRam() { return nametableRam_; }

 private:
  contracts::hardware::BusValue readCpu(std::uint16_t address, bool sideEffects);
  void writeRegister(std::uint16_t address, std::uint8_t value);
  void updateWindows();
  void applyMmc3Windows();
  void updateTextMode();
  std::uint32_t patternAddress(std::uint16_t a, bool forRender) const;
  std::uint32_t nametableOffset(std::uint32_t a) const {
    return (a & 0x3FFu) + 0x400u * ((a >> (horizontalMirroring_ ? 11 : 10)) & 1u);
  }
  std::uint8_t* memory(Kind kind, std::uint64_t offset);
  void clearMemories();

  logic::hardware::FdcUpd765& fdc_;
  logic::hardware::SpeechLpc& speech_;
  logic::hardware::YuxingKeyboard& keyboard_;
  logic::hardware::mapper_chips::Mmc3& mmc3_;
  logic::hardware::mapper_chips::BitmapText bitmapText_;
  CpuSide cpuSide_{*this};
  VideoSide videoSide_{*this};
  std::vector<std::uint8_t> rom_;
  std::vector<std::uint8_t> programRam_ = std::vector<std::uint8_t>(1048576, 0);
  std::vector<std::uint8_t> mmc3WorkRam_ = std::vector<std::uint8_t>(8192, 0);
  std::vector<std::uint8_t> staticRam_ = std::vector<std::uint8_t>(32768, 0);
  std::vector<std::uint8_t> characterRam_ = std::vector<std::uint8_t>(131072, 0);
  std::vector<std::uint8_t> nametableRam_ = std::vector<std::uint8_t>(2048, 0);
  std::uint8_t programMask_ = 0x3F;
  std::uint8_t characterMask_ = 0x0F;
  std::array<Window, 5> windows_{};
  std::uint8_t reg4800_ = 0;
  std::uint8_t reg5500_ = 0;
  std::uint8_t reg5501_ = 0;
  std::uint8_t pageRegister_ = 0;
  bool mmc3Mode_ = false;
  bool horizontalMirroring_ = false;
  bool textMode_ = false;
};

}  // namespace velbra::bootstrap
