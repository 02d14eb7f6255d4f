#pragma once
// A cartridge built from a mapper plug-in, as the runtime and the inspector see it beyond
// the machine's own cartridge operations.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contracts/hardware/cartridge.hpp"

namespace velbra::contracts::mappers {

using hardware::CartridgeStorage;

// The plug-in's script failed and has stopped.
struct ScriptFailure {
  std::string code;
  std::string pluginId;
  std::string message;
};

class MapperCartridge : public hardware::Cartridge {
 public:
  virtual std::optional<ScriptFailure> scriptError() const = 0;
  // The script's warnings, oldest first.
  virtual std::vector<std::string> logLines() const { return {}; }
  // Simulation thread, between frames: after each frame the machine ran (`stopped` false), and
  // whenever the runtime is about to wait with the machine not running (`stopped` true). For
  // slow housekeeping that must not wait for the cartridge's end; cheap when there is none.
  virtual void betweenFrames(bool stopped) noexcept { (void)stopped; }
};

}  // namespace velbra::contracts::mappers
