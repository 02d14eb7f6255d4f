#pragma once
// CRC-32 as zip, PNG and the cartridge tables use it (reflected polynomial EDB88320, initial
// and final value FFFFFFFF). The one implementation in the core: the cartridge header, the
// machine ROM table and the plug-in matcher all compare the same numbers.

#include <cstdint>
#include <span>

namespace velbra::shared {

// Running checksum over several pieces, as over PRG followed by CHR.
class Crc32 {
 public:
  void update(std::span<const std::uint8_t> bytes) noexcept;
  std::uint32_t value() const noexcept { return ~state_; }

 private:
  std::uint32_t state_ = 0xFFFFFFFFu;
};

std::uint32_t crc32(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace velbra::shared
