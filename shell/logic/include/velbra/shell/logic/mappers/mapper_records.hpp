#pragma once
// What the shell keeps of the core's mapper plug-ins and the texts it shows for them: the
// records read from "mappers.list", "mappers.info", "mappers.setEnabled" and the install reply,
// a plug-in's list row and the facts of its detail pane. Pure functions; none throws: a value of
// the wrong type counts as missing and an element that cannot be read is skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velbra/shell/contracts/core_reply.hpp"
#include "velbra/shell/contracts/mappers/mappers_model.hpp"

namespace velbra::win32::logic {

struct MapperMatchRule {
  std::int64_t mapper = 0;
  std::optional<std::int64_t> variant;
  std::optional<std::int64_t> prgSize;  // bytes
  std::optional<std::int64_t> chrSize;  // bytes
  std::optional<std::string> crc32Prg;  // as the core wrote it
  std::optional<std::string> crc32All;

  bool operator==(const MapperMatchRule&) const = default;
};

// One effective plug-in.
struct MapperSummary {
  std::string id;
  std::string name;
  std::string version;
  std::string publisher;
  std::string description;
  std::vector<std::string> host;     // host-model ids
  std::vector<std::string> devices;  // device ids, such as "mouse"
  std::vector<MapperMatchRule> match;
  std::string source;  // "bundled", "user" or "development"
  bool enabled = false;

  bool operator==(const MapperSummary&) const = default;
};

struct MapperStorageInfo {
  std::string id;
  std::string kind;  // "rom" or "ram"
  std::string from;  // "file.prg" or "file.chr"
  std::int64_t size = 0;
  bool battery = false;

  bool operator==(const MapperStorageInfo&) const = default;
};

struct MapperRegisterInfo {
  std::string bus;    // "cpu" or "ppu"
  std::string range;  // "$8000-$FFFF"
  bool read = false;
  bool write = false;

  bool operator==(const MapperRegisterInfo&) const = default;
};

struct MapperStateInfo {
  std::string name;
  std::int64_t bits = 0;
  std::string description;

  bool operator==(const MapperStateInfo&) const = default;
};

struct MapperDetail {
  MapperSummary summary;
  std::vector<MapperStorageInfo> storage;
  std::vector<MapperRegisterInfo> registers;
  std::vector<MapperStateInfo> state;

  bool operator==(const MapperDetail&) const = default;
};

std::optional<std::vector<MapperSummary>> readMapperList(const nlohmann::json& result);
// The development folders that did not load, under "failures" of the same result; a failure
// without a folder name is skipped.
std::vector<contracts::MapperFailureRow> readMapperFailures(const nlohmann::json& result);
std::optional<MapperSummary> readMapperSummary(const nlohmann::json& value);
std::optional<MapperMatchRule> readMapperMatchRule(const nlohmann::json& value);
std::optional<MapperDetail> readMapperDetail(const nlohmann::json& result);
// The strings of the array under the key, in order; other elements are skipped.
std::vector<std::string> stringListField(const nlohmann::json& value, std::string_view key);

// The reply's message, or the fallback when it has none.
std::string replyMessageOr(const contracts::CoreReply& reply, const std::string& fallback);

contracts::MapperRow toMapperRow(const MapperSummary& summary);
std::string hostDisplayName(const std::string& id);
std::string hostsText(const std::vector<std::string>& ids);
std::string matchRuleText(const MapperMatchRule& rule);
std::string matchText(const std::vector<MapperMatchRule>& rules);
// Kilobytes without trailing zeros: "2", "1.5", "0.5".
std::string kilobytesText(std::int64_t bytes);
std::string storageText(const MapperStorageInfo& storage);
std::string registerText(const MapperRegisterInfo& reg);
std::string stateText(const MapperStateInfo& state);
std::vector<contracts::MapperFact> mapperFacts(const MapperDetail& detail);
// "共 3 个插件（已启用 2 个），支持 3 种 mapper".
std::string mappersSummaryText(const std::vector<MapperSummary>& summaries);

}  // namespace velbra::win32::logic
