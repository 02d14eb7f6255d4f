#pragma once
// The built-in mapper plug-ins, copied at start-up from the resource archive ("plugins/*.emap")
// into the user-data folder's "bundled-plugins", where the core loads them. The folder is built
// whole beside the target ("bundled-plugins.tmp"), its marker ".stamp" (the archive's
// fingerprint) written last, and swapped in by a rename; an unchanged archive costs one small
// file read and one status query per plug-in.

#include <filesystem>
#include <string>
#include <vector>

#include "velbra/shell/contracts/resource_archive.hpp"

namespace velbra::win32::infra {

// The file names (without "plugins/") of the archive's direct "plugins/" children ending in
// ".emap" (case-sensitive), in archive order; names with "..", "\" or ":" are left out.
std::vector<std::string> listBundledPluginEntries(const contracts::ResourceArchive& archive);

// Empty when the folder was up to date or was replaced, else the user's message. A failure
// before the swap leaves the old folder as it was.
std::string installBundledPlugins(const contracts::ResourceArchive& archive,
                                  const std::filesystem::path& target);

}  // namespace velbra::win32::infra
