#pragma once
// Bung machines on the self-written 32 KB test BIOS, and BIOS images of the other kinds.

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bootstrap/bung/bung_machine.hpp"
#include "shared/crc32.hpp"

namespace velbra::bootstrap::bungtest {

inline std::vector<std::uint8_t> testBios() {
  std::ifstream in(std::string(VELBRA_TEST_ROM_DIR) + "/bung32k.bin", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets the last four bytes so that the whole image's CRC-32 is `target`.
inline void forceCrc(std::vector<std::uint8_t>& image, std::uint32_t target) {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  std::uint32_t reg = 0xFFFFFFFFu;
  for (std::size_t i = 0; i + 4 < image.size(); ++i) {
    reg = (reg >> 8) ^ table[(reg ^ image[i]) & 0xFF];
  }
  // Walk the register back from the wanted end over four unknown bytes.
  std::uint32_t v = target ^ 0xFFFFFFFFu;
  for (int step = 0; step < 4; ++step) {
    std::uint32_t j = 0;
    while ((table[j] >> 24) != (v >> 24)) ++j;
    v = ((v ^ table[j]) << 8) | j;
  }
  const std::uint32_t bytes = v ^ reg;
  for (int k = 0; k < 4; ++k)
    image[image.size() - 4 + k] = static_cast<std::uint8_t>(bytes >> (8 * k));
}

inline std::vector<std::uint8_t> bios128k(bool variant2) {
  std::vector<std::uint8_t> image(131072, 0);
  image[0x1FFFD] = 0xE0;  // reset vector $E000 in the last bank (variant 2: BIOS offset 0)
  image[0x6000] = 0x6A;   // marks 8 KB BIOS page 3
  if (variant2) forceCrc(image, BungBoard::kVariant2Crc);
  return image;
}

inline std::unique_ptr<BungMachine> makeBung(std::vector<std::uint8_t> bios = testBios()) {
  return std::make_unique<BungMachine>(std::move(bios), nullptr, nullptr, nullptr);
}

}  // namespace velbra::bootstrap::bungtest
