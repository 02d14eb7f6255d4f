#pragma once
// A zip read in place from memory the creator keeps alive and unchanged (the program's resource
// archive, a downloaded ROM pack). Lookups ignore ASCII case; reads check each entry's CRC-32.
// An entry stored as a Unix symbolic link is no file here: it is neither listed nor read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/resource_archive.hpp"

namespace velbra::win32::infra {

class ZipArchive final : public contracts::ResourceArchive {
 public:
  // Throws std::runtime_error("资源包不是合格的 zip") when the bytes are no readable zip.
  ZipArchive(const std::uint8_t* data, std::size_t size);
  ~ZipArchive() override;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  std::vector<std::string> entries() const override;
  std::optional<std::vector<std::uint8_t>> read(const std::string& name) const override;
  std::optional<std::uint64_t> entrySize(const std::string& name) const override;
  std::string fingerprint() const override;

 private:
  struct Reader;
  std::unique_ptr<Reader> reader_;
  const std::uint8_t* data_;
  std::uint64_t size_;
  mutable std::mutex mutex_;
};

}  // namespace velbra::win32::infra
