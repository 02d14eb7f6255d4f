#pragma once
// The script's view of its cartridge, built by the cartridge from its manifest: the names
// the host object exposes, each list's position being the index the bindings receive.

#include <cstdint>
#include <string>
#include <vector>

namespace velbra::contracts::mappers {

struct ScriptSetting {
  std::string key;
  bool isSwitch = false;
  bool switchValue = false;  // the value of a switch
  std::string text;          // the value of every other kind
};

struct ScriptHostDescription {
  std::vector<std::string> windowNames;
  std::vector<std::string> storageNames;
  std::vector<std::string> stateNames;
  std::vector<std::string> circuitIds;
  std::vector<ScriptSetting> settings;
  std::string headerJson;  // the cartridge's header summary as JSON text
  std::int64_t padPortCount = 0;
  bool hasTape = false;
  std::vector<std::string> deviceIds;
};

}  // namespace velbra::contracts::mappers
