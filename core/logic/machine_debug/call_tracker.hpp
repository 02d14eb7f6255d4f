#pragma once
// Follows JSR, RTS, RTI and interrupts so that the debugger can show the call stack, and on
// request accumulates CPU cycles per routine and handler, with and without what they call.
// Frames close by stack level, not by matching returns, so code that drops its return address
// or moves SP itself does not leave the stack out of step.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "contracts/hardware/debug_records.hpp"

namespace velbra::logic::machine_debug {

class CallTracker {
 public:
  static constexpr std::size_t kMaxFrames = 256;

  void push(std::uint8_t kind, std::uint16_t callAddress, std::uint16_t target,
            std::uint16_t returnAddress, std::uint8_t stackPointer, std::int32_t bytesPushed,
            std::uint64_t cycles);
  // After RTS or RTI: closes every frame whose return address SP has passed.
  void popTo(std::uint8_t stackPointer, std::uint64_t cycles);
  // At the start of a reset: closes every frame, keeping the time so far.
  void unwindAll(std::uint64_t cycles);
  // At the end of a reset: the cycle counter may have restarted, so the time base does too.
  void clear(std::uint64_t cycles);

  // Innermost first.
  std::vector<contracts::hardware::CallFrame> frames() const;
  std::size_t depth() const { return frames_.size(); }

  // Starting while profiling restarts.
  void startProfiler(std::uint64_t cycles);
  void stopProfiler(std::uint64_t cycles);
  bool profiling() const { return profiling_; }
  // Live while profiling, the saved report after a stop, nothing before the first start.
  std::optional<contracts::hardware::ProfileReport> profile(std::uint64_t cycles) const;

 private:
  struct Frame {
    std::uint8_t kind = 0;
    std::uint16_t callAddress = 0;
    std::uint16_t targetAddress = 0;
    std::uint16_t returnAddress = 0;
    std::uint16_t stackPointer = 0;
    std::int32_t popLevel = 0;
    std::uint64_t startCycles = 0;
    std::uint64_t childCycles = 0;
  };
  struct Statistic {
    std::uint8_t kind = 0;
    std::uint64_t calls = 0;
    std::uint64_t inclusiveCycles = 0;
    std::uint64_t exclusiveCycles = 0;
  };

  void closeInnermost(std::uint64_t cycles);
  contracts::hardware::ProfileReport buildReport(std::uint64_t cycles, bool active) const;

  std::vector<Frame> frames_;  // outermost first
  bool profiling_ = false;
  bool started_ = false;
  std::map<std::uint16_t, Statistic> statistics_;
  std::uint64_t profileStart_ = 0;
  std::uint64_t rootChildCycles_ = 0;
  std::uint64_t carriedCycles_ = 0;
  std::optional<contracts::hardware::ProfileReport> saved_;
};

}  // namespace velbra::logic::machine_debug
