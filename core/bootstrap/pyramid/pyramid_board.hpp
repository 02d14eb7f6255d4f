#pragma once
// The board of the Pyramid learning machines (PEC-9588 and PEC-586) behind CPU $4020-$FFFF and
// the PPU's pattern and nametable space: a 512 KB system ROM, the 32 KB boot image the PEC-586
// starts from (assembled from that ROM), 8 KB work RAM at $6000, 8 KB character RAM, 2 KB of
// nametable RAM, eight write-only registers in $4100-$5FFF, the cassette and printer lines, the
// PEC-9588's Disk II-style controller and the bitmap-text circuit of the Chinese text mode.

#include <array>
#include <cstdint>
#include <vector>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/printer.hpp"
#include "contracts/hardware/tape.hpp"
#include "logic/hardware/mapper_chips/nametable_circuits.hpp"
#include "logic/hardware/storage/disk2/disk2.hpp"

namespace velbra::bootstrap {

class PyramidBoard {
 public:
  enum class Model : std::uint8_t { Pec9588 = 0, Pec586 = 1 };
  static constexpr std::size_t kRomSize = 524288;
  static constexpr std::size_t kBootImageSize = 32768;
  static constexpr std::size_t kWorkRamSize = 8192;
  static constexpr std::size_t kCharacterRamSize = 8192;
  static constexpr std::size_t kNametableSize = 2048;

  enum Kind : std::uint8_t { kNothing = 0, kRegister = 1, kRom = 2, kBootImage = 3, kWorkRam = 4 };
  struct Decoded {
    std::uint8_t kind = kNothing;
    std::uint64_t value = 0;
  };
  struct PpuDecoded {
    std::uint32_t offset = 0;
    bool isPattern = false;
  };

  // Throws "hardware.invalidArgument" for a ROM that is not 512 KB. printer and disk may be null.
  PyramidBoard(Model model, std::vector<std::uint8_t> rom, contracts::hardware::TapeLine& tape,
               contracts::hardware::ParallelPort* printer, logic::hardware::Disk2* disk);
  PyramidBoard(const PyramidBoard&) = delete;
  PyramidBoard& operator=(const PyramidBoard&) = delete;

  contracts::hardware::BusDevice& cpuSide() { return cpuSide_; }
  contracts::hardware::BusDevice& videoSide() { return videoSide_; }

  // powerOn also clears the RAMs; both restore the registers, the text circuit and the windows.
  void reset(bool powerOn);

  Decoded decodeCpuAddress(std::uint16_t address) const;
  PpuDecoded decodePpuAddress(std::uint16_t address) const;

  Model model() const { return model_; }
  contracts::hardware::ParallelPort* printer() const { return printer_; }
  std::uint8_t reg(unsigned n) const { return regs_[n & 7]; }
  bool textMode() const { return (regs_[0] & 0x80) != 0; }
  bool horizontalMirroring() const { return (regs_[0] & 0x18) == 0x18; }
  const std::vector<std::uint8_t>& rom() const { return rom_; }
  const std::vector<std::uint8_t>& bootImage() const { return bootImage_; }
  std::vector<std::uint8_t>& workRam() { return workRam_; }
  std::vector<std::uint8_t>& characterRam() { return characterRam_; }
  std::vector<std::uint8_t>& nametable() { return nametable_; }

 private:
  class CpuSide final : public contracts::hardware::BusDevice {
   public:
    explicit CpuSide(PyramidBoard& board) : board_(board) {}
    contracts::hardware::BusValue read(std::uint16_t address) override {
      return board_.readCpu(address, true);
    }
    void write(std::uint16_t address, std::uint8_t value) override;
    contracts::hardware::BusValue peek(std::uint16_t address) override {
      return board_.readCpu(address, false);
    }

   private:
    PyramidBoard& board_;
  };
  class VideoSide final : public contracts::hardware::BusDevice {
   public:
    explicit VideoSide(PyramidBoard& board) : board_(board) {}
    contracts::hardware::BusValue read(std::uint16_t address) override;
    void write(std::uint16_t address, std::uint8_t value) override;
    contracts::hardware::BusValue peek(std::uint16_t address) override;

   private:
    PyramidBoard& board_;
  };
  struct Window {
    bool boot = false;
    std::uint64_t offset = 0;
  };

  contracts::hardware::BusValue readCpu(std::uint16_t address, bool sideEffects);
  std::uint32_t nametableOffset(std::uint16_t address) const;
  void setRomWindows(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d);
  void powerOnWindows();
  void updateWindows();

  Model model_;
  std::vector<std::uint8_t> rom_;
  contracts::hardware::TapeLine& tape_;
  contracts::hardware::ParallelPort* printer_;
  logic::hardware::Disk2* disk_;
  CpuSide cpuSide_{*this};
  VideoSide videoSide_{*this};
  logic::hardware::mapper_chips::BitmapText bitmapText_;
  std::vector<std::uint8_t> bootImage_;
  std::vector<std::uint8_t> workRam_;
  std::vector<std::uint8_t> characterRam_;
  std::vector<std::uint8_t> nametable_;
  std::array<std::uint8_t, 8> regs_{};
  std::array<Window, 4> windows_{};
};

}  // namespace velbra::bootstrap
