#pragma once
// Breakpoint records as the debugger hands them out.

#include <cstdint>
#include <string>

namespace velbra::contracts::hardware {

// Execute, read and write carry an address range; the others are events without one.
enum class BreakpointKind : std::uint8_t {
  execute = 0,
  read = 1,
  write = 2,
  irq = 3,
  nmi = 4,
  brk = 5,
  reset = 6,
};

inline constexpr bool isAddressKind(BreakpointKind kind) {
  return kind == BreakpointKind::execute || kind == BreakpointKind::read ||
         kind == BreakpointKind::write;
}

struct Breakpoint {
  std::uint32_t id = 0;  // 1, 2, 3 ... never reused
  BreakpointKind kind = BreakpointKind::execute;
  std::uint16_t address = 0;     // first address; 0 for events
  std::uint16_t endAddress = 0;  // last address, inclusive; 0 for events
  std::uint64_t hits = 0;        // only hits whose condition held
  bool enabled = true;
  std::string condition;  // empty when there is none
  bool operator==(const Breakpoint&) const = default;
};

// The one pending hit; value is the byte read or written for read and write breakpoints.
struct BreakpointHit {
  std::uint32_t id = 0;
  BreakpointKind kind = BreakpointKind::execute;
  std::uint16_t address = 0;
  std::uint8_t value = 0;
  bool present = false;
  bool operator==(const BreakpointHit&) const = default;
};

}  // namespace velbra::contracts::hardware
