#pragma once
// How a cartridge is wired to the host's tape deck: a comparator that turns samples into the
// data line's level and an edge timer that measures the line into two states.

#include <cstdint>
#include <optional>
#include <string>

namespace velbra::contracts::mappers {

struct TapeComparatorSpec {
  std::int32_t low = 0;   // a sample at or below makes the line 0
  std::int32_t high = 0;  // above low; a sample at or above makes the line 1
  bool invert = false;
  std::uint32_t releaseMs = 0;  // 0: plain comparison; else adaptive over that many ms
};

struct TapeTimerSpec {
  std::string samples;  // state that accumulates eighths of a 96 kHz sample
  std::string ticks;    // state that accumulates the scaled interval at each falling edge
  std::uint32_t scaleNumerator = 1;
  std::uint32_t scaleDenominator = 1;
  bool irq = false;
};

// At least one of the two is present.
struct TapeSpec {
  std::optional<TapeComparatorSpec> comparator;
  std::optional<TapeTimerSpec> timer;
};

}  // namespace velbra::contracts::mappers
