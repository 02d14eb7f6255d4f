// The slot-6 firmware built into the program, written for it (Apple's boot PROMs are not ours
// to ship). The 16-sector firmware boots 6-and-2 disks (firmware/disk2_boot16.s, assembled at
// build time). The 13-sector image is still a stand-in: it carries the card's identification
// bytes ($Cn01 = $20, $Cn03 = $00, $Cn05 = $03, $Cn07 = $3C) so that firmware scanning the
// slots finds a disk card, and leaves at once through the soft-entry vector at $03F2.

#include <array>

#include "bootstrap/apple2/apple2_machine.hpp"

namespace velbra::bootstrap {

namespace firmware {
extern const std::array<std::uint8_t, 256> disk2_boot16;
}  // namespace firmware

namespace {

constexpr std::array<std::uint8_t, 256> buildStandIn() {
  std::array<std::uint8_t, 256> prom{};
  // $00: LDX #$20; LDY #$00; LDX #$03; LDX #$3C (the identification bytes as operands)
  const std::uint8_t code[] = {0xA2, 0x20, 0xA0, 0x00, 0xA2, 0x03, 0xA2, 0x3C,
                               0x6C, 0xF2, 0x03};  // JMP ($03F2)
  for (std::size_t i = 0; i < sizeof code; ++i) prom[i] = code[i];
  prom[0xFF] = 13;
  return prom;
}

constexpr std::array<std::uint8_t, 256> kThirteenSector = buildStandIn();

}  // namespace

std::span<const std::uint8_t, 256> disk2BootProm(std::uint32_t index) {
  if (index == 0) return kThirteenSector;
  return firmware::disk2_boot16;
}

}  // namespace velbra::bootstrap
