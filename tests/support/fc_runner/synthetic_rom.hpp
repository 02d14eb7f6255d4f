#pragma once
// Tiny iNES images built in the tests: every 8 KB PRG bank holds its number at bank offset
// $1000, every 1 KB CHR bank its number in every byte, and a program can be put at $E000 of
// the last bank with the vectors pointing into it.

#include <cstdint>
#include <vector>

namespace velbra::mappertest {

struct SyntheticRom {
  int mapper = 0;
  int prgBanks16 = 2;                 // 16 KB units
  int chrBanks8 = 1;                  // 8 KB units; 0 = CHR RAM
  std::uint8_t flags6Low = 0x01;      // vertical mirroring
  std::vector<std::uint8_t> program;  // at $E000 of the last 8 KB bank
  std::uint16_t irqVector = 0xE000;
  std::uint16_t nmiVector = 0xE000;
};

inline constexpr std::uint16_t kMarkerOffset = 0x1000;

inline SyntheticRom makeRom(int mapper, int prgBanks16 = 2, int chrBanks8 = 1,
                            std::uint8_t flags6Low = 0x01) {
  SyntheticRom rom;
  rom.mapper = mapper;
  rom.prgBanks16 = prgBanks16;
  rom.chrBanks8 = chrBanks8;
  rom.flags6Low = flags6Low;
  return rom;
}

inline std::vector<std::uint8_t> buildInes(const SyntheticRom& rom) {
  const std::size_t prgSize = std::size_t(rom.prgBanks16) * 0x4000;
  const std::size_t chrSize = std::size_t(rom.chrBanks8) * 0x2000;
  std::vector<std::uint8_t> file(16 + prgSize + chrSize, 0);
  file[0] = 'N';
  file[1] = 'E';
  file[2] = 'S';
  file[3] = 0x1A;
  file[4] = static_cast<std::uint8_t>(rom.prgBanks16);
  file[5] = static_cast<std::uint8_t>(rom.chrBanks8);
  file[6] = static_cast<std::uint8_t>((rom.mapper & 0x0F) << 4 | rom.flags6Low);
  file[7] = static_cast<std::uint8_t>(rom.mapper & 0xF0);
  std::uint8_t* prg = file.data() + 16;
  for (std::size_t bank = 0; bank < prgSize / 0x2000; ++bank) {
    prg[bank * 0x2000 + kMarkerOffset] = static_cast<std::uint8_t>(bank);
  }
  std::uint8_t* last = prg + prgSize - 0x2000;
  for (std::size_t i = 0; i < rom.program.size(); ++i) last[i] = rom.program[i];
  const auto vector = [&](std::size_t at, std::uint16_t target) {
    last[at] = static_cast<std::uint8_t>(target);
    last[at + 1] = static_cast<std::uint8_t>(target >> 8);
  };
  vector(0x1FFA, rom.nmiVector);
  vector(0x1FFC, 0xE000);
  vector(0x1FFE, rom.irqVector);
  std::uint8_t* chr = prg + prgSize;
  for (std::size_t i = 0; i < chrSize; ++i) chr[i] = static_cast<std::uint8_t>(i / 0x400);
  return file;
}

}  // namespace velbra::mappertest
