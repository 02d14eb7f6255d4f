#pragma once
// The SB2000's own bus devices: the mode switches that hand a range to the native UM6576 chip
// or to its FC counterpart, the paged program memory, the picture unit's video memory, the work
// window at $4400-$5FFF, the FC-mode program and picture memories an MMC3 maps onto the
// extended memories, and the super I/O block (floppy, video page, FC switch, speech).

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/mapper_circuit.hpp"
#include "logic/hardware/kernel/memory_blocks.hpp"
#include "logic/hardware/speech/speech_lpc.hpp"
#include "logic/hardware/storage/upd765/fdc_upd765.hpp"
#include "logic/hardware/um6576/register_parts_um6576.hpp"

namespace velbra::bootstrap {

// Every access goes to the FC-mode device while the machine's flag is set.
class Sb2000ModeSwitch final : public contracts::hardware::BusDevice {
 public:
  Sb2000ModeSwitch(const bool& fcMode, contracts::hardware::BusDevice& native,
                   contracts::hardware::BusDevice& fc)
      : fcMode_(&fcMode), native_(&native), fc_(&fc) {}
  contracts::hardware::BusValue read(std::uint16_t address) override {
    return active().read(address);
  }
  void write(std::uint16_t address, std::uint8_t value) override { active().write(address, value); }
  contracts::hardware::BusValue peek(std::uint16_t address) override {
    return active().peek(address);
  }

 private:
  contracts::hardware::BusDevice& active() const { return *fcMode_ ? *fc_ : *native_; }
  const bool* fcMode_;
  contracts::hardware::BusDevice* native_;
  contracts::hardware::BusDevice* fc_;
};

// $8000-$FFFF in native mode: eight 4 KB windows, each one of 128 BIOS pages or of 128
// extended-RAM pages.
class Sb2000ProgramMemory final : public contracts::hardware::BusDevice {
 public:
  static constexpr std::size_t kExtendedRamSize = 524288;

  Sb2000ProgramMemory(const logic::hardware::PagingUm6576& paging,
                      std::span<const std::uint8_t> bios)
      : paging_(&paging), bios_(bios), extendedRam_(kExtendedRamSize, 0) {}
  contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t address) override;

  std::vector<std::uint8_t>& extendedRam() { return extendedRam_; }
  const std::vector<std::uint8_t>& extendedRam() const { return extendedRam_; }
  std::span<const std::uint8_t> bios() const { return bios_; }

 private:
  const logic::hardware::PagingUm6576* paging_;
  std::span<const std::uint8_t> bios_;
  std::vector<std::uint8_t> extendedRam_;
};

// The picture unit's whole 16-bit bus: 32 KB of character RAM below $8000, a 32 KB page of the
// 512 KB extended video RAM above.
class Sb2000VideoMemory final : public contracts::hardware::BusDevice {
 public:
  static constexpr std::size_t kCharacterRamSize = 32768;
  static constexpr std::size_t kExtendedVramSize = 524288;

  Sb2000VideoMemory() : characterRam_(kCharacterRamSize, 0), extendedVram_(kExtendedVramSize, 0) {}
  contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
  void write(std::uint16_t address, std::uint8_t value) override { at(address) = value; }
  contracts::hardware::BusValue peek(std::uint16_t address) override {
    return contracts::hardware::driven(at(address));
  }

  std::uint8_t page() const { return page_; }
  void setPage(std::uint8_t page) { page_ = page & 0x0F; }
  std::vector<std::uint8_t>& characterRam() { return characterRam_; }
  const std::vector<std::uint8_t>& characterRam() const { return characterRam_; }
  std::vector<std::uint8_t>& extendedVram() { return extendedVram_; }
  const std::vector<std::uint8_t>& extendedVram() const { return extendedVram_; }

 private:
  std::uint8_t& at(std::uint16_t address) {
    if (address < 0x8000) return characterRam_[address];
    return extendedVram_[static_cast<std::size_t>(page_) * 0x8000 | (address & 0x7FFFu)];
  }

  std::vector<std::uint8_t> characterRam_;
  std::vector<std::uint8_t> extendedVram_;
  std::uint8_t page_ = 0;
};

// $4400-$5FFF: the internal RAM again from $5000, or $68 everywhere once the BIOS unlocked
// the chip. A write to $5006 also selects the FC mode's 128 KB window.
class Sb2000WorkWindow final : public contracts::hardware::BusDevice {
 public:
  Sb2000WorkWindow(const logic::hardware::SysinitUm6576& sysinit, logic::hardware::RamBlock& ram)
      : sysinit_(&sysinit), ram_(&ram) {}
  contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t address) override;
  void setWindowHook(std::function<void(std::uint8_t)> hook) { windowHook_ = std::move(hook); }

 private:
  const logic::hardware::SysinitUm6576* sysinit_;
  logic::hardware::RamBlock* ram_;
  std::function<void(std::uint8_t)> windowHook_;
};

// Where the MMC3 maps FC-mode addresses inside the extended memories: one of four 128 KB
// windows, program banks of 8 KB and pattern banks of 1 KB, the two nametables in character
// RAM $2000-$27FF.
class Sb2000FcMapping {
 public:
  explicit Sb2000FcMapping(contracts::hardware::MapperCircuit& circuit) : circuit_(&circuit) {}

  std::uint32_t prgOffset(std::uint16_t address) const;
  std::uint32_t chrOffset(std::uint16_t address) const;
  std::uint32_t nametableOffset(std::uint16_t address) const;

  contracts::hardware::MapperCircuit& circuit() { return *circuit_; }
  std::uint32_t window() const { return window_; }
  void setWindow(std::uint32_t window) { window_ = window & 3; }

 private:
  contracts::hardware::MapperCircuit* circuit_;
  std::uint32_t window_ = 0;
};

// $8000-$FFFF in FC mode: extended RAM through the MMC3; writes are MMC3 register writes.
class Sb2000FcProgram final : public contracts::hardware::BusDevice {
 public:
  Sb2000FcProgram(std::vector<std::uint8_t>& extendedRam, Sb2000FcMapping& mapping)
      : extendedRam_(&extendedRam), mapping_(&mapping) {}
  contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
  void write(std::uint16_t address, std::uint8_t value) override {
    mapping_->circuit().writeRegister(address, value);
  }
  contracts::hardware::BusValue peek(std::uint16_t address) override {
    return contracts::hardware::driven((*extendedRam_)[mapping_->prgOffset(address)]);
  }

 private:
  std::vector<std::uint8_t>* extendedRam_;
  Sb2000FcMapping* mapping_;
};

// The 2C02's bus in FC mode: patterns from extended video RAM through the MMC3 (read-only),
// nametables in character RAM. Reads and writes clock the MMC3's scan-line counter.
class Sb2000FcVideo final : public contracts::hardware::BusDevice {
 public:
  Sb2000FcVideo(Sb2000VideoMemory& video, Sb2000FcMapping& mapping)
      : video_(&video), mapping_(&mapping) {}
  contracts::hardware::BusValue read(std::uint16_t address) override {
    mapping_->circuit().ppuAddressObserved(address & 0x3FFF);
    return peek(address);
  }
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t address) override;

 private:
  Sb2000VideoMemory* video_;
  Sb2000FcMapping* mapping_;
};

// $4100-$43FF: the floppy controller's ports, the video page ($4300), the FC switch ($4301)
// and the speech port ($4302).
class Sb2000SuperIo final : public contracts::hardware::BusDevice {
 public:
  static constexpr std::uint8_t kSwitchValue = 0x55;  // 'U'

  Sb2000SuperIo(Sb2000VideoMemory& video, logic::hardware::FdcUpd765& fdc,
                logic::hardware::SpeechLpc& speech)
      : video_(&video), fdc_(&fdc), speech_(&speech) {}
  contracts::hardware::BusValue read(std::uint16_t address) override;
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t address) override;
  void setFcSwitchHook(std::function<void()> hook) { fcSwitchHook_ = std::move(hook); }

 private:
  Sb2000VideoMemory* video_;
  logic::hardware::FdcUpd765* fdc_;
  logic::hardware::SpeechLpc* speech_;
  std::function<void()> fcSwitchHook_;
};

}  // namespace velbra::bootstrap
