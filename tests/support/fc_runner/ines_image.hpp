#pragma once
// A minimal iNES reader: what the test boards need from the 16-byte header, in the original
// layout or the NES 2.0 one (which widens the mapper number and the ROM sizes).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velbra::fctest {

// No cartridge carries more: larger files and ROM sizes are refused before anything is allocated.
inline constexpr std::size_t kMaxInesFileSize = std::size_t{64} << 20;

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
