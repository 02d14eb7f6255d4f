#pragma once
// Reads a plug-in in either of its shapes, a .emap zip archive in memory or an unpacked
// development folder, into a PluginPackage. Everything about the container is checked here:
// the three allowed entries and their size limits, no directories, links or unsafe names, no
// encryption, and an acceptable icon. The manifest text itself is not looked at.
//
// Every defect is a CoreError "mappers.invalidPackage" whose message starts "插件包不合格：".
// The readers keep no state and may run on any thread.

#include <cstdint>
#include <filesystem>
#include <span>

#include "infra/mappers/plugin_package/plugin_package.hpp"

namespace velbra::infra::mappers {

// At most this many bytes of archive, and this many entries in its directory.
inline constexpr std::size_t kPackageArchiveLimit = 2097152;
inline constexpr std::size_t kPackageEntryLimit = 16;

PluginPackage readPackageArchive(std::span<const std::uint8_t> bytes);
PluginPackage readPackageFolder(const std::filesystem::path& folder);

}  // namespace velbra::infra::mappers
