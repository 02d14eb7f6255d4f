#pragma once
// A plug-in as the registry keeps it once loaded; never changed afterwards.

#include <string>

#include "contracts/mappers/plugin_manifest.hpp"

namespace velbra::infra::mappers {

struct LoadedPlugin {
  contracts::mappers::PluginManifest manifest;
  std::string script;  // main.js; empty when the package has none
  bool hasIcon = false;
};

}  // namespace velbra::infra::mappers
