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
  image.mapper = (flags6 >> 4) | mapperHigh;
  image.battery = (flags6 & 0x02) != 0;
  image.mirroring = (flags6 & 0x08) != 0   ? Mirroring::kFourScreen
                    : (flags6 & 0x01) != 0 ? Mirroring::kVertical
                                           : Mirroring::kHorizontal;
  const std::size_t prgSize = std::size_t{file[4]} * 16384;
  const std::size_t chrSize = std::size_t{file[5]} * 8192;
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
