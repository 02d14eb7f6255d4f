#pragma once
// The bitstream codec service on the GCR track codec.

#include "contracts/filemanager/floppy_bitstream_codec.hpp"

namespace velbra::bootstrap {

class FloppyBitstreamCodecService final : public contracts::filemanager::FloppyBitstreamCodec {
 public:
  std::optional<std::vector<std::uint8_t>> toAppleSectors(
      std::span<const std::uint8_t> image, std::string_view extension) const override;
  std::optional<std::vector<std::uint8_t>> toPyramidSectors(
      std::span<const std::uint8_t> image, std::string_view extension) const override;
  bool isPyramidDisk(std::span<const std::uint8_t> image,
                     std::string_view extension) const override;
  std::optional<std::vector<std::uint8_t>> toPyramidNibbles(
      std::span<const std::uint8_t> image) const override;
};

}  // namespace velbra::bootstrap
