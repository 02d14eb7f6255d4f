#pragma once
// A DMA unit's read as the 2A03 decodes it. The chip selects its own registers
// ($4000-$401F) from the 6502's address bus, while the low five bits come from the internal
// address bus that a DMA drives: a DMA reading $4000-$401F finds them only while the halted
// CPU's address is in that range too (otherwise nothing answers: open bus), and a DMA reading
// elsewhere while the CPU is held on such an address also reads the register its low bits
// name ($4015's flags, a pad's clock and its bits), besides the memory it fetches from.
// A DMA drives only the chip's pins: the CPU core's inner bus keeps what it had (see
// DmaBusClaims::holdInnerBus), for $4015's bit 5 on the held read.

#include <cstdint>

#include "logic/hardware/kernel/dma_bus_claims.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"

namespace velbra::logic::hardware {

inline bool inChipRegisters(std::uint16_t address) {
  return (address & 0xFFE0) == 0x4000;
}

inline std::uint8_t dmaRead(CpuBus16& bus, DmaBusClaims* claims, std::uint16_t address) {
  if (claims == nullptr || !claims->holding()) return bus.read(address);
  // The first access of a DMA is always a read (a sprite copy's write follows its own).
  claims->holdInnerBus(bus.lastValue());
  const bool cpuOnRegisters = inChipRegisters(claims->heldAddress());
  if (inChipRegisters(address)) {
    return cpuOnRegisters ? bus.read(address) : bus.lastValue();
  }
  if (!cpuOnRegisters) return bus.read(address);
  const std::uint8_t memory = bus.read(address);
  const auto chosen = static_cast<std::uint16_t>(0x4000 | (address & 0x1F));
  // A pad's output enable held over from the CPU's own read of that register makes no new
  // clock edge.
  const bool samePad = chosen >= 0x4016 && chosen == claims->heldAddress();
  if (chosen == 0x4015) {
    // $4015 feeds the internal bus alone: the fetch takes its flags, bit 5 is the memory's.
    const std::uint8_t flags = bus.read(chosen);
    bus.setLastValue(memory);
    return static_cast<std::uint8_t>((flags & 0xDF) | (memory & 0x20));
  }
  if (chosen >= 0x4016 && !samePad) {
    // The pad drives its bits over the memory's; the bits it leaves undriven (5-7 on the
    // NES) stay the memory's, for the sample and for the data bus after it.
    bus.setLastValue(memory);
    const std::uint8_t value = bus.read(chosen);
    bus.setLastValue(value);
    return value;
  }
  return memory;
}

}  // namespace velbra::logic::hardware
