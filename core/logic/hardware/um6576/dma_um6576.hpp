#pragma once
// The UM6576's DMA unit: the sprite DMA at $4014 (the 2A03's, unchanged) and a block-copy
// engine at $4048-$404F that copies up to 65,536 bytes from the machine's memories to the video
// bus or the CPU bus within the write that starts it.

#include <array>
#include <cstdint>
#include <functional>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/dma_memory.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/hardware/rp2a03/dma2a03.hpp"

namespace velbra::logic::hardware {

class DmaUm6576 final : public contracts::hardware::Device {
 public:
  // Throws CoreError "hardware.invalidArgument" when period <= 0.
  DmaUm6576(CpuBus16& bus, contracts::hardware::Scheduler& scheduler, RdyWire& rdy,
            std::int64_t period, contracts::hardware::DmaMemory& memory);

  contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
  void write(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue peek(std::uint16_t address) override;
  void reset(bool hard) override;

  // Asked at each block copy; true (with r0 bit 5) sends the copy to the CPU bus.
  void setCpuTargetHook(std::function<bool()> hook) { cpuTargetHook_ = std::move(hook); }

  const Dma2a03& spriteDma() const { return spriteDma_; }
  // The board's DMA claims, so that a CPU held by this copy does not repeat its read.
  void setDmaClaims(DmaBusClaims* claims) { spriteDma_.setDmaClaims(claims); }
  const std::array<std::uint8_t, 8>& blockRegisters() const { return r_; }

 private:
  void blockCopy();

  Dma2a03 spriteDma_;
  contracts::hardware::DmaMemory& memory_;
  std::function<bool()> cpuTargetHook_;
  std::array<std::uint8_t, 8> r_{};
};

}  // namespace velbra::logic::hardware
