#pragma once
// The recycle bin of the freedesktop.org Trash specification, so the desktop's file manager
// lists and restores what we move there: items on the home bin's device go to
// $XDG_DATA_HOME/Trash (~/.local/share/Trash), others to their volume's .Trash/<uid> (a sticky
// shared folder) or .Trash-<uid>. Every item gets its info/NAME.trashinfo. Nothing is ever
// deleted for good: when a bin cannot take an item the answer is false and it stays.

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/trash_bin.hpp"

namespace velbra::infra::host {

class FreedesktopTrashBin final : public platform::TrashBin {
 public:
  // The top folder of the volume whose bin takes `path`; nothing when the home bin takes it.
  using VolumeLookup = std::function<std::optional<std::filesystem::path>(
      const std::filesystem::path& path, const std::filesystem::path& homeTrash)>;

  // The home bin from XDG_DATA_HOME (absolute) or HOME, read at each call.
  FreedesktopTrashBin();
  // A fixed data folder and volume lookup (tests).
  FreedesktopTrashBin(std::filesystem::path dataHome, VolumeLookup lookup);

  bool moveToTrash(const std::vector<std::string>& paths) override;

  // By device numbers: nothing when the path lies on the home bin's device, else the highest
  // folder above it on the path's own device.
  static std::optional<std::filesystem::path> volumeOf(const std::filesystem::path& path,
                                                       const std::filesystem::path& homeTrash);

 private:
  std::optional<std::filesystem::path> dataHome_;
  VolumeLookup lookup_;
};

}  // namespace velbra::infra::host
