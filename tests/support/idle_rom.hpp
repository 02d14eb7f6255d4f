#pragma once
// A 6502 system ROM that idles: `size` bytes ending at $FFFF, whose reset vector points at an
// endless JMP $D000 at $D000. The ROM must reach down to $D000.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velbra::testsupport {

inline std::vector<std::uint8_t> idleRom(std::size_t size) {
  std::vector<std::uint8_t> rom(size, 0);
  const std::size_t loop = size - 0x3000;  // $D000
  rom[loop] = 0x4C;                        // JMP $D000
  rom[loop + 1] = 0x00;
  rom[loop + 2] = 0xD0;
  rom[size - 4] = 0x00;  // reset vector at $FFFC
  rom[size - 3] = 0xD0;
  return rom;
}

}  // namespace velbra::testsupport
