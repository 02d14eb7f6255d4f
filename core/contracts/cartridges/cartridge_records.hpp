#pragma once
// The records of the cartridges requests: their parameters, the header preview and what a
// load returns. Plain values.

#include <optional>
#include <string>
#include <vector>

#include "contracts/mappers/cartridge_image.hpp"
#include "contracts/mappers/plugin_match.hpp"
#include "contracts/runtime/runtime_records.hpp"

namespace velbra::contracts::cartridges {

struct CartridgesLoadParams {
  std::string path;
  std::optional<bool> powerOn;  // unset: true
  std::optional<bool> resume;   // unset: true
};

struct LoadedCartridge {
  runtime::CartridgeSummary cartridge;
  runtime::RuntimeState state;
};

struct CartridgeHeader {
  std::string path;
  std::uint64_t mapper = 0;
  std::uint64_t variant = 0;
  std::uint64_t prgSize = 0;
  std::uint64_t chrSize = 0;
  std::string mirroring;  // "horizontal", "vertical" or "four"
  bool battery = false;
  std::string crc32Prg;  // 8 upper-case hexadecimal digits
  std::string crc32All;
};

struct HeaderMatch {
  std::string pluginId;
  std::string pluginName;
  std::string pluginVersion;
  std::string host;
  std::vector<std::string> devices;
};

struct MatchFailure {
  std::string code;
  std::string message;
};

// Exactly one of match and matchError is set.
struct CartridgesParseHeaderResult {
  CartridgeHeader header;
  std::optional<HeaderMatch> match;
  std::optional<MatchFailure> matchError;
};

struct MatchedCartridge {
  mappers::CartridgeImage image;
  mappers::PluginMatch match;
};

}  // namespace velbra::contracts::cartridges
