#include "contracts/mappers/plugin_manifest.hpp"

namespace velbra::contracts::mappers {

const hardware::CartridgeHardware& PluginManifest::hardwareFor(const MatchRule& rule) const {
  if (rule.profile.empty()) return hardware;
  return profiles.at(rule.profile);
}

}  // namespace velbra::contracts::mappers
