#pragma once
// The plain boards of the test ROMs: NROM (mapper 0), UxROM (mapper 2) and CNROM (mapper 3).
// NROM and CNROM carry 16 or 32 KB of PRG ROM at $8000; UxROM up to 256 KB, a 16 KB bank at
// $8000 chosen by any write to $8000-$FFFF and the last bank fixed at $C000. 8 KB of RAM at
// $6000 (where the test ROMs report), 8 KB of CHR ROM or RAM, or CNROM's CHR banks selected
// by any write to $8000-$FFFF. Nametables follow the header.

#include <cstdint>
#include <vector>

#include "contracts/hardware/state_stream.hpp"
#include "fc_runner/fc_cartridge.hpp"
#include "fc_runner/ines_image.hpp"

namespace velbra::fctest {

class TestCartridge final : public FcCartridge {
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
  const contracts::hardware::CartridgeView* view() const override { return &view_; }
  void setViewListener(contracts::hardware::CartridgeViewListener* listener) override {
    viewListener_ = listener;
  }

  const std::vector<std::uint8_t>& workRam() const override { return workRam_; }
  std::uint8_t chrBank() const { return chrBank_; }
  std::uint8_t prgBank() const { return prgBank_; }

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

  std::size_t prgOffset(std::uint16_t address) const;
  // After any bank change or reload: the pages as the sides read them, then the listener.
  void updateView();

  InesImage image_;
  std::uint8_t prgBank_ = 0;  // UxROM: the bank at $8000
  std::uint8_t prgBankCount_ = 1;
  std::vector<std::uint8_t> chr_;  // ROM or RAM
  bool chrIsRam_ = false;
  std::uint8_t chrBank_ = 0;
  std::uint8_t chrBankMask_ = 0;
  std::vector<std::uint8_t> workRam_;
  CpuSide cpuSide_{*this};
  PpuSide ppuSide_{*this};
  contracts::hardware::CartridgeView view_;
  contracts::hardware::CartridgeViewListener* viewListener_ = nullptr;
};

}  // namespace velbra::fctest
