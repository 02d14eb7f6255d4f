#pragma once
// Readable failure messages for the debugger records.

#include <ostream>

#include "contracts/hardware/breakpoint.hpp"

namespace velbra::contracts::hardware {

inline void PrintTo(const BreakpointHit& hit, std::ostream* out) {
  *out << "{id " << hit.id << ", kind " << static_cast<int>(hit.kind) << ", address " << hit.address
       << ", value " << static_cast<int>(hit.value) << (hit.present ? ", present}" : ", absent}");
}

inline void PrintTo(const Breakpoint& entry, std::ostream* out) {
  *out << "{id " << entry.id << ", kind " << static_cast<int>(entry.kind) << ", range "
       << entry.address << "-" << entry.endAddress << ", hits " << entry.hits
       << (entry.enabled ? ", enabled" : ", disabled") << ", condition \"" << entry.condition
       << "\"}";
}

}  // namespace velbra::contracts::hardware
