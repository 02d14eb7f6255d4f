#pragma once
// A processor core as the machines and the debugger see it, and the observers it informs.

#include <cstdint>

namespace velbra::contracts::hardware {

// Register snapshot; `p` is reported with bit 5 set.
struct CpuRegisters {
  std::uint16_t pc = 0;
  std::uint8_t a = 0;
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  std::uint8_t sp = 0;
  std::uint8_t p = 0;
  std::uint64_t cycles = 0;
  // Stopped by a JAM opcode: nothing runs but idle cycles until a reset.
  bool halted = false;
  bool operator==(const CpuRegisters&) const = default;
};

class Cpu {
 public:
  virtual ~Cpu() = default;
  virtual void reset(bool hard) = 0;
  // Whole instructions until at least `cycles` cycles have passed or the stop predicate says
  // stop; returns the cycles actually run.
  virtual std::uint32_t run(std::uint32_t cycles) = 0;
  virtual CpuRegisters registers() const = 0;
  // Loads every register but `cycles` and `halted`: only a reset ends a halt.
  virtual void setRegisters(const CpuRegisters& registers) = 0;
};

enum InterruptKind : std::int32_t { kInterruptIrq = 0, kInterruptNmi = 1, kInterruptBrk = 2 };

// The observers only watch: they change nothing the CPU, its buses, its lines or the
// scheduler's events see, so the CPU goes on with its lines and timing as they were and a
// run's per-instruction hook is not called for them.
class InterruptObserver {
 public:
  virtual ~InterruptObserver() = default;
  virtual void onInterrupt(std::int32_t kind, std::uint16_t returnAddress,
                           std::uint16_t handler) = 0;
};

enum ReturnKind : std::int32_t { kReturnRts = 0, kReturnRti = 1 };

class CallObserver {
 public:
  virtual ~CallObserver() = default;
  // callSite is the address of the call instruction's opcode.
  virtual void onCall(std::uint16_t callSite, std::uint16_t target) = 0;
  virtual void onReturn(std::int32_t kind) = 0;
  virtual void onResetStart(bool hard) = 0;
  virtual void onResetDone() = 0;
};

// Master clocks of the coming CPU cycle, for boards whose cycles are not all equal.
class CycleLengthSource {
 public:
  virtual ~CycleLengthSource() = default;
  virtual std::int64_t cycleLength() = 0;
};

}  // namespace velbra::contracts::hardware
