#pragma once
// The ROM store on disk, below one ROM folder (the user-data folder's "roms"):
//   <model>/<file>   every version the user added, created on the first store;
//   selection.json   {model: file name}, two-space indent, keys sorted, no final newline.
// Nothing is cached: each operation reads the selection again and each change rewrites it
// whole through ".tmp" and a rename. Links count as neither files nor folders. It holds no
// lock; the machine service serialises the changes.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/machines/rom_storage.hpp"

namespace velbra::infra::machines {

// The largest file either reader takes; a ROM of any model is far smaller.
inline constexpr std::uint64_t kMaxRomFileBytes = 16u * 1024u * 1024u;

// Not empty, not "." or "..", and without "/", "\" or ":".
bool isValidRomName(std::string_view name) noexcept;

class DiskRomStorage final : public contracts::machines::RomStorage {
 public:
  explicit DiskRomStorage(std::filesystem::path romFolder);

  std::vector<std::uint8_t> readFile(const std::string& path) override;
  std::vector<std::string> listFolder(const std::string& folder) override;
  std::optional<contracts::machines::StoredRom> selected(const std::string& model) override;
  std::vector<contracts::machines::StoredRom> listRoms(const std::string& model) override;
  std::vector<std::uint8_t> requireSelected(const std::string& model) override;
  std::vector<std::uint8_t> readRom(const std::string& model, const std::string& fileName) override;
  void writeRom(const std::string& model, const std::string& fileName,
                std::span<const std::uint8_t> bytes) override;
  void select(const std::string& model, const std::string& fileName) override;
  void clearSelection(const std::string& model) override;

  std::filesystem::path romPath(const std::string& model, const std::string& fileName) const;

 private:
  using Selection = std::map<std::string, std::string>;

  Selection readSelection() const;
  void writeSelection(const Selection& selection) const;

  const std::filesystem::path romFolder_;
};

}  // namespace velbra::infra::machines
