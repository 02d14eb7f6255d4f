#pragma once
// Icons and open actions of the media library's file kinds ("floppy", "cartridge", "audio",
// "picture", "unsupported") and of the entries inside a disk image.

#include <cstdint>
#include <string>
#include <vector>

#include "lumet/ui/menu.hpp"
#include "velbra/shell/contracts/file_manager_model.hpp"

namespace velbra::win32::ui {

std::uint16_t nodeIcon(const contracts::FileTreeNodeView& node);
// By the entry's type, compared without regard to ASCII case.
std::uint16_t entryIcon(const contracts::FileEntryView& entry);

// The ways to open a file of the kind, "reveal" last for every kind.
std::vector<lumet::ui::MenuItem> fileOpenActions(const std::string& kind);
// Runs an open action on the file at the tree path; false (and nothing called) for another id.
bool runOpenAction(contracts::FileManagerModel& model, const std::string& id,
                   const std::string& path);

// The full path of a tree path under the library's root.
std::string joinRootPath(const std::string& root, const std::string& path);

}  // namespace velbra::win32::ui
