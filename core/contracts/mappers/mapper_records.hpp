#pragma once
// The plug-in descriptions the mappers requests answer with: one row of the plug-in list and
// one plug-in's manifest in display form. Optional fields that are absent are left out of the
// JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velbra::contracts::mappers {

struct MapperMatchRule {
  std::int64_t mapper = 0;
  std::optional<std::int64_t> variant;
  std::optional<std::int64_t> prgSize;
  std::optional<std::int64_t> chrSize;
  std::optional<std::string> crc32Prg;  // 8 upper-case hexadecimal digits
  std::optional<std::string> crc32All;
};

struct MapperSummary {
  std::string id;
  std::string name;
  std::string version;
  std::string publisher;
  std::optional<std::string> description;  // absent when the manifest's is empty
  std::vector<std::string> host;
  std::vector<std::string> devices;
  std::vector<MapperMatchRule> match;
  std::string source;  // "bundled", "user" or "development"
  bool enabled = false;
};

struct MapperStorageInfo {
  std::string id;
  std::string kind;                  // "ram" or "rom"
  std::optional<std::string> from;   // "file.prg" or "file.chr"
  std::optional<std::int64_t> size;  // RAM only
  bool battery = false;
  std::optional<std::int64_t> fallbackSize;
};

struct MapperWindowInfo {
  std::string id;
  std::string bus;      // "cpu" or "ppu"
  std::string range;    // "$8000-$BFFF", or "$4800" for one address
  std::string storage;  // the storage list joined by ","
  std::int64_t size = 0;
  std::string initial;  // "first", "last" or the bank number in decimal
  std::string access;   // "r" or "rw"
};

struct MapperRegisterInfo {
  std::string bus;
  std::string range;
  bool read = false;
  bool write = false;
};

struct MapperStateInfo {
  std::string name;
  std::int64_t bits = 0;
  std::string description;
};

struct MapperSettingOption {
  std::string value;
  std::string label;
};

struct MapperSettingInfo {
  std::string key;
  std::string label;
  std::string kind;  // "text", "choice" or "switch"
  // A string for text and choice, a boolean for switch; written as it is held.
  std::variant<std::string, bool> defaultValue;
  std::optional<std::string> description;
  std::optional<std::vector<MapperSettingOption>> options;  // choice only
};

struct MapperDetail {
  MapperSummary summary;
  std::vector<MapperStorageInfo> storage;
  std::vector<MapperWindowInfo> windows;
  std::string nametable;
  std::vector<MapperRegisterInfo> registers;
  std::vector<MapperStateInfo> state;
  std::vector<MapperSettingInfo> settings;
};

// Parameters and results of the mappers requests.
struct MappersSetEnabledParams {
  std::string id;
  bool enabled = false;
};

// A development-folder plug-in that did not load: its folder's name and why.
struct MapperFailure {
  std::string folder;
  std::string code;
  std::string message;
};

struct MappersListResult {
  std::vector<MapperSummary> plugins;
  std::vector<MapperFailure> failures;  // written only when there are some
};

struct MappersInstallResult {
  MapperSummary plugin;
};

struct MappersInfoResult {
  MapperDetail plugin;
};

}  // namespace velbra::contracts::mappers
