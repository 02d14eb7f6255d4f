#pragma once
// MMC2 and MMC4: two pattern banks per half of the pattern space, chosen by latches that
// flip when the PPU fetches tile $FD or $FE. The new bank takes effect from the next fetch.

#include <cstdint>

#include "logic/hardware/mapper_chips/circuit_base.hpp"

namespace velbra::logic::hardware::mapper_chips {

class Mmc2 final : public CircuitBase {
 public:
  enum class Kind : std::int32_t { kMmc2 = 0, kMmc4 = 1 };

  explicit Mmc2(Kind kind) : kind_(kind) {}

  void powerOn() override;
  void writeRegister(std::uint16_t address, std::uint8_t value) override;
  void ppuAddressObserved(std::uint16_t address) override;
  bool watchesPpuAddresses() const override { return true; }
  // The trigger rows of tiles $FD and $FE in both halves; the latch moves only pattern banks.
  const hw::PpuAddressSet* watchedPpuAddresses() const override;
  bool takeMappingChanged() override;
  std::uint32_t bankSize(hw::BankBus bus, std::uint16_t address) const override;
  std::uint32_t bankFor(hw::BankBus bus, std::uint16_t address) const override;
  std::optional<hw::Mirroring> mirroring() const override;
  std::vector<hw::StateField> stateFields() const override;

  Kind kind() const { return kind_; }

 private:
  Kind kind_;
  std::uint8_t prg_ = 0;
  std::uint8_t left0_ = 0, left1_ = 0, right0_ = 0, right1_ = 0;
  std::uint8_t leftLatch_ = 1, rightLatch_ = 1;
  std::uint8_t leftActive_ = 1, rightActive_ = 1;
  bool latchPending_ = false;
  bool mappingChanged_ = false;
  bool mirroringWritten_ = false;
  std::uint8_t horizontalMirroring_ = 0;
};

}  // namespace velbra::logic::hardware::mapper_chips
