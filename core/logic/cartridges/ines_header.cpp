#include "logic/cartridges/ines_header.hpp"

#include <optional>
#include <string>

#include "shared/core_error.hpp"
#include "shared/crc32.hpp"

namespace velbra::logic::cartridges {

using contracts::mappers::CartridgeImage;
using contracts::mappers::nes20RamSize;
using shared::CoreError;

namespace {

constexpr std::uint64_t kHeaderSize = 16;
constexpr std::uint64_t kTrainerSize = 512;

bool startsWith(std::span<const std::uint8_t> file, const char (&magic)[5]) {
  if (file.size() < 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (file[i] != static_cast<std::uint8_t>(magic[i])) return false;
  }
  return true;
}

// A NES 2.0 ROM size from its low byte and high nibble; empty when the exponent is too big.
std::optional<std::uint64_t> nes20RomSize(std::uint8_t low, std::uint8_t highNibble,
                                          std::uint64_t unit) {
  if (highNibble != 0x0F) return (static_cast<std::uint64_t>(highNibble) * 256 + low) * unit;
  const unsigned exponent = low >> 2;
  const unsigned multiplier = low & 0x03u;
  if (exponent > 32) return std::nullopt;
  return (std::uint64_t{1} << exponent) * (2 * multiplier + 1);
}

}  // namespace

CartridgeImage parseInesHeader(std::span<const std::uint8_t> file) {
  if (startsWith(file, "UNIF")) {
    throw CoreError("cartridges.unsupportedFormat",
                    "这是 UNIF 格式的文件，暂不支持，请先转换为 iNES 格式");
  }
  if (startsWith(file, "FDS\x1A")) {
    throw CoreError("cartridges.unsupportedFormat", "这是 FDS 磁盘镜像，不是卡带文件，暂不支持");
  }
  if (file.size() < kHeaderSize || !startsWith(file, "NES\x1A")) {
    throw CoreError("cartridges.notInes",
                    "不是 NES 文件：文件开头应为 \"NES\" 加 1A，请确认选择的是 .nes 卡带文件");
  }
  const std::uint8_t flags6 = file[6];
  const std::uint8_t flags7 = file[7];
  const std::uint64_t trainer = (flags6 & 0x04) != 0 ? kTrainerSize : 0;
  std::uint64_t prgSize = std::uint64_t{file[4]} * 16384;
  std::uint64_t chrSize = std::uint64_t{file[5]} * 8192;

  bool nes20 = false;
  if ((flags7 & 0x0C) == 0x08) {
    const auto prg = nes20RomSize(file[4], file[9] & 0x0F, 16384);
    const auto chr = nes20RomSize(file[5], file[9] >> 4, 8192);
    // Sizes up to 2^32 each: the sum cannot overflow 64 bits.
    if (prg && chr && kHeaderSize + trainer + *prg + *chr <= file.size()) {
      nes20 = true;
      prgSize = *prg;
      chrSize = *chr;
    }
  }

  const std::uint64_t total = kHeaderSize + trainer + prgSize + chrSize;
  if (file.size() < total) {
    throw CoreError("cartridges.truncated", "文件被截断：文件头声明的内容共 " +
                                                std::to_string(total) + " 字节，文件只有 " +
                                                std::to_string(file.size()) + " 字节");
  }
  if (prgSize == 0) throw CoreError("cartridges.invalidHeader", "文件头不合法：PRG 大小为 0");

  CartridgeImage image;
  image.mapper = static_cast<std::uint32_t>((flags7 >> 4) * 16 + (flags6 >> 4));
  if (nes20) image.mapper += static_cast<std::uint32_t>(file[8] & 0x0F) * 256;
  image.variant = nes20 ? file[8] >> 4 : file[9] >> 1;
  image.mirroring = (flags6 & 0x08) != 0 ? 2 : (flags6 & 0x01);
  image.battery = (flags6 & 0x02) != 0;
  image.trainer = trainer != 0;
  image.prgSize = prgSize;
  image.chrSize = chrSize;
  image.nes20 = nes20;
  if (nes20) {
    image.prgRamSize = nes20RamSize(file[10] & 0x0F);
    image.prgNvramSize = nes20RamSize(file[10] >> 4);
    image.chrRamSize = nes20RamSize(file[11] & 0x0F);
    image.chrNvramSize = nes20RamSize(file[11] >> 4);
  }
  const auto prg = file.subspan(kHeaderSize + trainer, prgSize);
  const auto chr = file.subspan(kHeaderSize + trainer + prgSize, chrSize);
  image.prg.assign(prg.begin(), prg.end());
  image.chr.assign(chr.begin(), chr.end());
  shared::Crc32 crc;
  crc.update(image.prg);
  image.crc32Prg = crc.value();
  crc.update(image.chr);
  image.crc32All = crc.value();
  return image;
}

}  // namespace velbra::logic::cartridges
