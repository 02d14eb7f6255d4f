#pragma once
// Floppy image files on the host's disk. Holds no state; any thread may call it.

#include "contracts/media/floppy_image_store.hpp"

namespace velbra::infra::media {

class DiskFloppyImageStore final : public contracts::media::FloppyImageStore {
 public:
  std::vector<std::uint8_t> load(const std::string& path) override;
  void save(const std::string& path, std::span<const std::uint8_t> bytes) override;
  void writeBack(const std::string& path, std::uint64_t offset,
                 std::span<const std::uint8_t> bytes) override;
  std::optional<contracts::media::FileStamp> stamp(const std::string& path) override;
};

}  // namespace velbra::infra::media
