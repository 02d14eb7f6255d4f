#pragma once
// Where the picture unit is: all zero on a machine that has no video position to give.

#include <cstdint>

namespace velbra::contracts::hardware {

struct VideoPosition {
  std::uint64_t frame = 0;
  std::int32_t scanline = 0;
  std::int32_t dot = 0;
  bool operator==(const VideoPosition&) const = default;
};

}  // namespace velbra::contracts::hardware
