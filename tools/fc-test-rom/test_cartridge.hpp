#pragma once
// The boards of the test ROMs: NROM (mapper 0) and CNROM (mapper 3). 16 or 32 KB of PRG ROM
// at $8000, 8 KB of RAM at $6000 (where the test ROMs report), 8 KB of CHR ROM or RAM, or
// CNROM's CHR banks selected by any write to $8000-$FFFF. Nametables follow the header.

#include <cstdint>
#include <vector>

#include "contracts/hardware/cartridge.hpp"
#include "contracts/hardware/state_stream.hpp"
#include "ines_image.hpp"

namespace velbra::fctest {

class TestCartridge final : public contracts::hardware::Cartridge {
 public:
  // Throws CoreError "hardware.invalidArgument" for boards or sizes it does not build.
  explicit TestCartridge(InesImage image);
  TestCartridge(const TestCartridge&) = delete;
  TestCartridge& operator=(const TestCartridge&) = delete;

  contracts::hardware::BusDevice& cpuSide() override { return cpuSide_; }
  contracts::hardware::BusDevice& ppuSide() override { return ppuSide_; }
  contracts::hardware::NametableMapping nametableMapping(std::uint16_t ppuAddress) override;
  void reset(bool hard) override;
  void input(const contracts::hardware::InputEvent* /*event*/) override {}
  bool wantsPpuAddresses() const override { return false; }
  void ppuAddressObserved(std::uint16_t /*address*/) override {}
  void saveState(std::vector<std::uint8_t>& out) const override;
  void loadState(contracts::hardware::StateReader& in) override;

  // The RAM at $6000-$7FFF, for the result protocol.
  const std::vector<std::uint8_t>& workRam() const { return workRam_; }
  std::uint8_t chrBank() const { return chrBank_; }

 private:
  class CpuSide final : public contracts::hardware::BusDevice {
   public:
    explicit CpuSide(TestCartridge& cart) : cart_(cart) {}
    contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
    void write(std::uint16_t address, std::uint8_t value) override;
    contracts::hardware::BusValue peek(std::uint16_t address) override;

   private:
    TestCartridge& cart_;
  };

  class PpuSide final : public contracts::hardware::BusDevice {
   public:
    explicit PpuSide(TestCartridge& cart) : cart_(cart) {}
    contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
    void write(std::uint16_t address, std::uint8_t value) override;
    contracts::hardware::BusValue peek(std::uint16_t address) override;

   private:
    TestCartridge& cart_;
  };

  std::size_t chrOffset(std::uint16_t address) const {
    return (std::size_t{chrBank_} * 0x2000 + (address & 0x1FFF)) % chr_.size();
  }

  InesImage image_;
  std::vector<std::uint8_t> chr_;  // ROM or RAM
  bool chrIsRam_ = false;
  std::uint8_t chrBank_ = 0;
  std::uint8_t chrBankMask_ = 0;
  std::vector<std::uint8_t> workRam_;
  CpuSide cpuSide_{*this};
  PpuSide ppuSide_{*this};
};

}  // namespace velbra::fctest
