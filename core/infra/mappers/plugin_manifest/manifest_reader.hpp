#pragma once
// manifest.json into a PluginManifest: the JSON syntax, the document's top level and every
// section in a fixed order, then the checks between sections. Reading stops at the first fault.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "contracts/mappers/plugin_manifest.hpp"

namespace velbra::infra::mappers {

// Any fault is a CoreError "mappers.invalidPackage" starting "manifest.json 不合格：".
contracts::mappers::PluginManifest readManifestText(std::string_view text);

// An already parsed document; throws SchemaError naming the path of the first fault.
contracts::mappers::PluginManifest readManifest(const nlohmann::json& document);

// Every RAM a package may declare, summed over its storages and ROM fallbacks: far above any
// real board, low enough that a hostile package cannot make each trial load allocate hundreds
// of megabytes.
inline constexpr std::uint64_t kManifestRamLimit = 33554432;  // 32 MiB

}  // namespace velbra::infra::mappers
