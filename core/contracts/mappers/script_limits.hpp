#pragma once
// The fixed limits a plug-in script runs under; filled once by the mapper module's wiring
// and copied into every cartridge's script context.

#include <cstdint>

namespace velbra::contracts::mappers {

struct ScriptLimits {
  std::uint64_t memoryBytes = 33554432;  // heap of the engine runtime
  std::uint64_t stackBytes = 262144;     // native stack that script execution may use
  // One outermost call's time: what its thread ran (a busy machine's waits do not count), and
  // at most ten times this in steady time.
  std::uint64_t timeMilliseconds = 50;
};

}  // namespace velbra::contracts::mappers
