#pragma once
// The cartridge connector of the FC-family machines. Empty, both sides drive nothing.

#include <cstdint>

#include "contracts/hardware/cartridge.hpp"

namespace velbra::logic::hardware {

using contracts::hardware::BusValue;

class StandardCartridgeSlot final : public contracts::hardware::CartridgeSlot {
 public:
  class Side final : public contracts::hardware::BusDevice {
   public:
    Side(StandardCartridgeSlot& slot, bool isPpuSide) : slot_(&slot), isPpuSide_(isPpuSide) {}
    BusValue read(std::uint16_t address) override;
    void write(std::uint16_t address, std::uint8_t value) override;
    BusValue peek(std::uint16_t address) override;

   private:
    friend class StandardCartridgeSlot;
    void notify(std::uint16_t address) const;

    StandardCartridgeSlot* slot_;
    bool isPpuSide_;
    // The inserted cartridge's facet, looked up once at insertion: every instruction fetch
    // and pattern fetch comes through here.
    contracts::hardware::BusDevice* target_ = nullptr;
  };

  StandardCartridgeSlot() = default;
  StandardCartridgeSlot(const StandardCartridgeSlot&) = delete;
  StandardCartridgeSlot& operator=(const StandardCartridgeSlot&) = delete;

  void insert(contracts::hardware::Cartridge* cartridge) override;
  void remove() override;
  bool occupied() const override { return cartridge_ != nullptr; }
  contracts::hardware::BusDevice& cpuSide() override { return cpuSide_; }
  contracts::hardware::BusDevice& ppuSide() override { return ppuSide_; }
  contracts::hardware::NametableMapping nametableMapping(std::uint16_t ppuAddress) override;
  void reset(bool hard) override;
  void input(const contracts::hardware::InputEvent* event) override;
  void ppuAddressObserved(std::uint16_t address) override;

  contracts::hardware::Cartridge* cartridge() const { return cartridge_; }

 private:
  contracts::hardware::Cartridge* cartridge_ = nullptr;
  bool wantsPpuAddresses_ = false;
  Side cpuSide_{*this, false};
  Side ppuSide_{*this, true};
};

}  // namespace velbra::logic::hardware
