#pragma once
// A plug-in's manifest.json as the program keeps it: who the plug-in is, which hosts and
// cartridges it serves, and the cartridge hardware built for it. Filled once by the manifest
// reader, only read afterwards.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "contracts/hardware/cartridge_hardware.hpp"
#include "contracts/mappers/circuit_spec.hpp"
#include "contracts/mappers/match_rule.hpp"
#include "contracts/mappers/nametable_mode.hpp"
#include "contracts/mappers/register_spec.hpp"
#include "contracts/mappers/state_spec.hpp"
#include "contracts/mappers/storage_spec.hpp"
#include "contracts/mappers/tape_spec.hpp"

namespace velbra::contracts::mappers {

// Compared by major, then minor, then patch.
struct VersionNumber {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  auto operator<=>(const VersionNumber&) const = default;
};

struct PluginManifest {
  std::string id;
  std::string name;
  std::string version;
  VersionNumber versionNumber;
  std::string publisher;
  std::string description;  // empty when absent
  std::uint32_t apiVersion = 1;
  std::vector<std::string> host;
  std::vector<std::string> devices;
  bool busConflict = false;
  std::vector<MatchRule> match;
  std::vector<StorageSpec> storage;
  std::vector<WindowSpec> windows;
  NametableMode nametable = NametableMode::kHeader;
  std::vector<RegisterSpec> registers;
  std::vector<StateSpec> state;
  std::vector<TableSpec> tables;
  std::optional<TapeSpec> tape;
  std::vector<CircuitSpec> circuits;
  std::vector<SettingSpec> settings;
  hardware::CartridgeHardware hardware;
  std::map<std::string, hardware::CartridgeHardware, std::less<>> profiles;

  // The rule's profile, or the top-level hardware when it names none. The manifest's checks
  // make sure every named profile exists; an absent one throws std::out_of_range.
  const hardware::CartridgeHardware& hardwareFor(const MatchRule& rule) const;
};

}  // namespace velbra::contracts::mappers
