#pragma once
// The fixed limits a plug-in script runs under; filled once by the mapper module's wiring
// and copied into every cartridge's script context.

#include <cstdint>

namespace velbra::contracts::mappers {

struct ScriptLimits {
  std::uint64_t memoryBytes = 33554432;  // heap of the engine runtime
  std::uint64_t stackBytes = 262144;     // native stack that script execution may use
  std::uint64_t timeMilliseconds = 50;   // wall-clock time of one outermost call
};

}  // namespace velbra::contracts::mappers
