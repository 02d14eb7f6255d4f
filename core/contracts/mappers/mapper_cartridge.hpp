#pragma once
// A cartridge built from a mapper plug-in, as the runtime and the inspector see it beyond
// the machine's own cartridge operations.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contracts/hardware/cartridge.hpp"

namespace velbra::contracts::mappers {

// One storage block of the cartridge, in manifest order.
struct CartridgeStorage {
  std::string id;
  std::uint8_t kind = 0;  // 0 ROM, 1 RAM
  std::uint64_t size = 0;
  bool battery = false;
};

// The plug-in's script failed and has stopped.
struct ScriptFailure {
  std::string code;
  std::string pluginId;
  std::string message;
};

class MapperCartridge : public hardware::Cartridge {
 public:
  virtual std::vector<CartridgeStorage> storages() const = 0;
  virtual std::optional<ScriptFailure> scriptError() const = 0;
};

}  // namespace velbra::contracts::mappers
