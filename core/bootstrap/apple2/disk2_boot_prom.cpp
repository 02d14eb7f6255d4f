// The slot-6 firmware built into the program. Apple's boot PROMs are not ours to ship, so
// both images are a stand-in written for this program: they carry the Disk II card's
// identification bytes ($Cn01 = $20, $Cn03 = $00, $Cn05 = $03, $Cn07 = $3C) so that firmware
// scanning the slots finds a disk card, and they leave at once through the soft-entry vector
// at $03F2 instead of booting (see the README: booting disks needs the real PROM).

#include <array>

#include "bootstrap/apple2/apple2_machine.hpp"

namespace velbra::bootstrap {

namespace {

constexpr std::array<std::uint8_t, 256> buildProm(std::uint8_t sectors) {
  std::array<std::uint8_t, 256> prom{};
  // $00: LDX #$20; LDY #$00; LDX #$03; LDX #$3C (the identification bytes as operands)
  const std::uint8_t code[] = {0xA2, 0x20, 0xA0, 0x00, 0xA2, 0x03, 0xA2, 0x3C,
                               0x6C, 0xF2, 0x03};  // JMP ($03F2)
  for (std::size_t i = 0; i < sizeof code; ++i) prom[i] = code[i];
  prom[0xFF] = sectors;  // which disk format the image stands in for
  return prom;
}

constexpr std::array<std::array<std::uint8_t, 256>, 2> kProms{buildProm(13), buildProm(16)};

}  // namespace

std::span<const std::uint8_t, 256> disk2BootProm(std::uint32_t index) {
  return kProms[index == 0 ? 0 : 1];
}

}  // namespace velbra::bootstrap
