#include "fc_runner/ines_image.hpp"

#include <string>

#include "shared/core_error.hpp"

namespace velbra::fctest {

namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kTrainerSize = 512;

[[noreturn]] void refuse(std::string message) {
  throw shared::CoreError("hardware.invalidArgument", std::move(message));
}

// A ROM size from its header byte and, in NES 2.0, the upper nibble from byte 9. Nibble $F
// switches to 2^E * (2 * MM + 1) bytes, E and MM packed in the header byte.
std::size_t romSize(std::uint8_t count, unsigned upper, bool nes20, std::size_t unit) {
  if (!nes20) return std::size_t{count} * unit;
  if (upper != 0x0F) return (std::size_t{upper} << 8 | count) * unit;
  const unsigned exponent = count >> 2;
  const std::size_t multiplier = std::size_t{count & 0x03u} * 2 + 1;
  if (exponent >= 32 || (multiplier << exponent) > kMaxInesFileSize) {
    refuse("iNES 文件头声明的 ROM 大于 64 MB");
  }
  return multiplier << exponent;
}

}  // namespace

InesImage parseInes(std::span<const std::uint8_t> file) {
  if (file.size() < kHeaderSize || file[0] != 'N' || file[1] != 'E' || file[2] != 'S' ||
      file[3] != 0x1A) {
    refuse("不是 iNES 文件（缺少 NES<1A> 文件头）");
  }
  const std::uint8_t flags6 = file[6];
  const std::uint8_t flags7 = file[7];
  const bool nes20 = (flags7 & 0x0C) == 0x08;
  // Old dumping tools wrote text into bytes 7-15; their upper mapper nibble is garbage then.
  bool trailingGarbage = false;
  for (std::size_t i = 12; i < kHeaderSize; ++i) trailingGarbage |= file[i] != 0;
  const int mapperHigh = nes20 || !trailingGarbage ? (flags7 & 0xF0) : 0;

  InesImage image;
  image.mapper = (flags6 >> 4) | mapperHigh | (nes20 ? (file[8] & 0x0F) << 8 : 0);
  image.battery = (flags6 & 0x02) != 0;
  image.mirroring = (flags6 & 0x08) != 0   ? Mirroring::kFourScreen
                    : (flags6 & 0x01) != 0 ? Mirroring::kVertical
                                           : Mirroring::kHorizontal;
  const std::size_t prgSize = romSize(file[4], file[9] & 0x0Fu, nes20, 16384);
  const std::size_t chrSize = romSize(file[5], file[9] >> 4u, nes20, 8192);
  if (prgSize > kMaxInesFileSize || chrSize > kMaxInesFileSize) {
    refuse("iNES 文件头声明的 ROM 大于 64 MB");
  }
  std::size_t offset = kHeaderSize + ((flags6 & 0x04) != 0 ? kTrainerSize : 0);
  if (prgSize == 0) refuse("iNES 文件没有程序 ROM");
  if (file.size() < offset + prgSize + chrSize) refuse("iNES 文件比文件头声明的短");
  image.prg.assign(file.begin() + static_cast<std::ptrdiff_t>(offset),
                   file.begin() + static_cast<std::ptrdiff_t>(offset + prgSize));
  offset += prgSize;
  image.chr.assign(file.begin() + static_cast<std::ptrdiff_t>(offset),
                   file.begin() + static_cast<std::ptrdiff_t>(offset + chrSize));
  return image;
}

}  // namespace velbra::fctest
