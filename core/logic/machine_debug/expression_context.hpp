#pragma once
// How a breakpoint condition sees the machine, and the bus access that triggered the check.

#include <cstdint>

#include "contracts/hardware/cpu.hpp"
#include "contracts/hardware/video_position.hpp"

namespace velbra::logic::machine_debug {

class ExpressionContext {
 public:
  virtual ~ExpressionContext() = default;
  // p always has bit 5 set, as the core reports it.
  virtual contracts::hardware::CpuRegisters registers() = 0;
  // Side-effect-free read of the CPU bus: 0 where nothing drives, register-type addresses 0.
  virtual std::uint8_t peek(std::uint16_t address) = 0;
  // All zero when the machine has no video position.
  virtual contracts::hardware::VideoPosition videoPosition() = 0;
};

// For execute checks address is the instruction's address and value and write are 0; for
// events it is the handler (irq, nmi, brk) or the PC after the reset.
struct AccessRecord {
  std::uint16_t address = 0;
  std::uint8_t value = 0;
  bool write = false;
};

}  // namespace velbra::logic::machine_debug
