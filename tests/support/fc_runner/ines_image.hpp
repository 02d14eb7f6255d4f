#pragma once
// A minimal iNES reader: what an NROM or CNROM board needs from the 16-byte header.

#include <cstdint>
#include <span>
#include <vector>

namespace velbra::fctest {

enum class Mirroring : std::uint8_t { kHorizontal, kVertical, kFourScreen };

struct InesImage {
  int mapper = 0;
  Mirroring mirroring = Mirroring::kHorizontal;
  bool battery = false;
  std::vector<std::uint8_t> prg;
  std::vector<std::uint8_t> chr;  // empty: the board carries 8 KB of CHR RAM
};

// Throws CoreError "hardware.invalidArgument" for anything that is not a complete iNES file.
InesImage parseInes(std::span<const std::uint8_t> file);

}  // namespace velbra::fctest
