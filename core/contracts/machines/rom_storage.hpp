#pragma once
// Where the machine ROMs live: one folder per model holding every version the user added, and
// the selected version of each model. Knows nothing of sizes or labels. Paths and names are
// UTF-8. It holds no lock: its one caller serialises the changes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "contracts/machines/machine_records.hpp"

namespace velbra::contracts::machines {

class RomStorage {
 public:
  virtual ~RomStorage() = default;
  // Any file of at most 16 MiB, by the caller's path.
  virtual std::vector<std::uint8_t> readFile(const std::string& path) = 0;
  // Full paths of the folder's ".rom" files (any case), not recursive, in path order.
  virtual std::vector<std::string> listFolder(const std::string& folder) = 0;
  // None when nothing is selected or the selected file is gone.
  virtual std::optional<StoredRom> selected(const std::string& model) = 0;
  // Ordered by file name.
  virtual std::vector<StoredRom> listRoms(const std::string& model) = 0;
  virtual std::vector<std::uint8_t> requireSelected(const std::string& model) = 0;
  virtual std::vector<std::uint8_t> readRom(const std::string& model,
                                            const std::string& fileName) = 0;
  // Replaces a file of that name; other versions stay.
  virtual void writeRom(const std::string& model, const std::string& fileName,
                        std::span<const std::uint8_t> bytes) = 0;
  // The file must already be stored.
  virtual void select(const std::string& model, const std::string& fileName) = 0;
  virtual void clearSelection(const std::string& model) = 0;
};

}  // namespace velbra::contracts::machines
