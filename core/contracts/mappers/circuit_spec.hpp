#pragma once
// Native mapper logic a plug-in chooses by type name, and how it is wired to the plug-in's
// windows, mirroring and storages.

#include <optional>
#include <string>
#include <vector>

namespace velbra::contracts::mappers {

struct CircuitWiring {
  std::vector<std::string> prg;  // CPU-side windows, 0..8
  std::vector<std::string> chr;  // PPU-side windows, 0..8
  bool mirroring = false;        // the circuit drives the nametable mirroring
  std::string ram;               // one CPU-side window; empty when absent
  std::string patternRam;        // one RAM storage; empty when absent
};

struct CircuitSpec {
  std::string id;
  std::string type;  // resolved by the circuit catalog
  bool revA = false;
  std::optional<CircuitWiring> wiring;
};

}  // namespace velbra::contracts::mappers
