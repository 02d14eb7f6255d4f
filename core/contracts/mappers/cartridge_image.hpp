#pragma once
// A decoded .nes file: the header values that choose and size the cartridge hardware, and
// the PRG and CHR bytes (the trainer is skipped). A plain value; copies are independent.

#include <cstdint>
#include <optional>
#include <vector>

namespace velbra::contracts::mappers {

struct CartridgeImage {
  std::uint32_t mapper = 0;
  std::uint32_t variant = 0;
  std::uint64_t prgSize = 0;
  std::uint64_t chrSize = 0;     // 0: the board has CHR RAM
  std::uint8_t mirroring = 0;    // 0 horizontal, 1 vertical, 2 four-screen
  bool battery = false;
  bool trainer = false;
  std::uint32_t crc32Prg = 0;
  std::uint32_t crc32All = 0;    // PRG followed by CHR
  bool nes20 = false;
  std::optional<std::uint32_t> prgRamSize;    // NES 2.0 only
  std::optional<std::uint32_t> prgNvramSize;
  std::optional<std::uint32_t> chrRamSize;
  std::optional<std::uint32_t> chrNvramSize;
  std::vector<std::uint8_t> prg;
  std::vector<std::uint8_t> chr;
};

}  // namespace velbra::contracts::mappers
