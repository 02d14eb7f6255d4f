#pragma once
// The Z80 processor's view of the machine, and the processor as its owners see it.

#include <cstdint>

namespace velbra::contracts::hardware {

// Memory as the Z80 sees it. Each call is one machine cycle and carries its length in
// T-states; the bus lets that much time pass (the owner's clock moves before the access).
class Z80Bus {
 public:
  virtual ~Z80Bus() = default;
  virtual std::uint8_t read(std::uint16_t address, std::uint32_t tstates) = 0;
  virtual void write(std::uint16_t address, std::uint8_t value, std::uint32_t tstates) = 0;
  // Internal cycles with no access.
  virtual void idle(std::uint32_t tstates) = 0;
};

// Register snapshot. The internal WZ register and the pending index prefix are not part of it.
struct Z80Registers {
  std::uint16_t pc = 0;
  std::uint16_t sp = 0;
  std::uint8_t a = 0, f = 0, b = 0, c = 0, d = 0, e = 0, h = 0, l = 0;
  std::uint8_t a2 = 0, f2 = 0, b2 = 0, c2 = 0, d2 = 0, e2 = 0, h2 = 0, l2 = 0;  // alternate set
  std::uint16_t ix = 0;
  std::uint16_t iy = 0;
  std::uint8_t i = 0, r = 0;
  bool iff1 = false, iff2 = false;
  std::uint8_t im = 0;
  bool halted = false;
  std::uint64_t tstates = 0;

  bool operator==(const Z80Registers&) const = default;
};

class Z80Cpu {
 public:
  virtual ~Z80Cpu() = default;
  virtual void reset() = 0;
  // Runs whole instructions until `budget` T-states are spent (the last may overrun it).
  virtual std::uint32_t run(std::uint32_t budget) = 0;
  virtual Z80Registers registers() const = 0;
  // Every field except the T-state counter.
  virtual void setRegisters(const Z80Registers& registers) = 0;
};

}  // namespace velbra::contracts::hardware
