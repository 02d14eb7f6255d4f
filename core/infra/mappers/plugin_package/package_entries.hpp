#pragma once
// The package vocabulary shared by the archive and the folder reader: the three entry names
// with their limits, the unsafe-name rule, the icon check and the failure of a package.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "infra/mappers/plugin_package/plugin_package.hpp"

namespace velbra::infra::mappers::package {

enum class Entry : std::uint8_t { kManifest, kScript, kIcon };

struct EntryRule {
  Entry entry;
  std::string_view name;
  std::uint64_t limit;  // bytes
};

// In the order the folder reader takes them.
inline constexpr EntryRule kEntryRules[] = {
    {Entry::kManifest, "manifest.json", 262144},
    {Entry::kScript, "main.js", 1048576},
    {Entry::kIcon, "icon.png", 2097152},
};

// Byte-for-byte, case-sensitive; null for any other name.
const EntryRule* findEntryRule(std::string_view name) noexcept;

// Empty, absolute, holding a backslash or a colon, or with a ".." piece between slashes.
bool isUnsafeName(std::string_view name) noexcept;

// "插件包不合格：" + detail, code "mappers.invalidPackage".
[[noreturn]] void failPackage(std::string detail);

// A PNG signature and, from the IHDR fields, a square of at least 64 pixels.
void checkIcon(std::span<const std::uint8_t> data);

// Stores the content of one entry that has passed its checks.
void keepEntry(PluginPackage& package, Entry entry, std::string content);

}  // namespace velbra::infra::mappers::package
