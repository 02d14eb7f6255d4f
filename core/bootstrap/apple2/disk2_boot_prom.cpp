// The slot-6 firmware built into the program, written for it (Apple's boot PROMs are not ours
// to ship): firmware/disk2_boot13.s boots 13-sector (5-and-3) disks, firmware/disk2_boot16.s
// 16-sector (6-and-2) ones; both are assembled at build time and share the card's
// identification bytes, the boot at $0801 and the sector read at $Cn5C.

#include <array>

#include "bootstrap/apple2/apple2_machine.hpp"

namespace velbra::bootstrap {

namespace firmware {
extern const std::array<std::uint8_t, 256> disk2_boot13;
extern const std::array<std::uint8_t, 256> disk2_boot16;
}  // namespace firmware

std::span<const std::uint8_t, 256> disk2BootProm(std::uint32_t index) {
  if (index == 0) return firmware::disk2_boot13;
  return firmware::disk2_boot16;
}

}  // namespace velbra::bootstrap
