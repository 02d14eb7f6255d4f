#pragma once
// Turns bit-level floppy images (.nib, .woz) into sector images so that a file system can read
// them, and tells Pyramid disks from Apple disks. Stateless; safe to call from several threads.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velbra::contracts::filemanager {

class FloppyBitstreamCodec {
 public:
  virtual ~FloppyBitstreamCodec() = default;

  // A DOS-order 16-sector image, or a 13-sector image in physical order.
  virtual std::optional<std::vector<std::uint8_t>> toAppleSectors(
      std::span<const std::uint8_t> image, std::string_view extension) const = 0;
  // The 143360-byte image of a 40-track Pyramid disk.
  virtual std::optional<std::vector<std::uint8_t>> toPyramidSectors(
      std::span<const std::uint8_t> image, std::string_view extension) const = 0;
  virtual bool isPyramidDisk(std::span<const std::uint8_t> image,
                             std::string_view extension) const = 0;
  // A 40-track nibble image of a 143360-byte Pyramid sector image.
  virtual std::optional<std::vector<std::uint8_t>> toPyramidNibbles(
      std::span<const std::uint8_t> image) const = 0;
};

}  // namespace velbra::contracts::filemanager
