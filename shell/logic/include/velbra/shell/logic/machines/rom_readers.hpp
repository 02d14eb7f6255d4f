#pragma once
// The ROM controller's records as read from the machine methods' replies, the texts the machine
// list and the version chooser show, and the summaries of a folder or ROM-pack import. Pure
// functions; none throws: JSON of an unexpected shape gives no value or defaults.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velbra/shell/contracts/machines/rom_model.hpp"

namespace velbra::win32::logic {

// One machine of "machines.list" as the controller keeps it.
struct MachineRomState {
  std::string id;
  std::string name;
  bool needsRom = false;
  bool supported = false;
  bool hasRom = false;
  std::string fileName;   // the current ROM's; empty without one
  std::int64_t size = 0;  // bytes; 0 without one

  bool operator==(const MachineRomState&) const = default;
};

// One stored version of "machines.listRoms".
struct RomVersionInfo {
  std::string fileName;
  std::string label;  // the recognised version, or the file name
  std::int64_t size = 0;
  bool selected = false;

  bool operator==(const RomVersionInfo&) const = default;
};

struct RomImportCounts {
  std::int32_t added = 0;     // machines that got a current ROM
  std::int32_t skipped = 0;   // files not recognised
  std::int32_t versions = 0;  // files stored without becoming current

  bool operator==(const RomImportCounts&) const = default;
};

struct RomImportSummary {
  std::string text;
  unsigned kind = 0;  // a ShellApi::notify kind: success, or warning when nothing was added

  bool operator==(const RomImportSummary&) const = default;
};

std::optional<std::vector<MachineRomState>> readMachineList(const nlohmann::json& result);
std::optional<MachineRomState> readMachineRomState(const nlohmann::json& machine);
std::optional<std::vector<RomVersionInfo>> readRomVersions(const nlohmann::json& result);
// The result of a folder or ROM-pack import.
std::optional<RomImportCounts> readRomImportCounts(const nlohmann::json& result);

// Rows for the machines that take a ROM, in order.
std::vector<contracts::RomMachineRow> makeMachineRows(const std::vector<MachineRomState>& machines);
std::vector<contracts::RomVersionRow> makeVersionRows(const std::vector<RomVersionInfo>& versions);
std::string romStateText(const MachineRomState& state);
// Rounded to whole kilobytes: "256 KB".
std::string kilobyteText(std::int64_t bytes);

RomImportSummary composeImportSummary(const RomImportCounts& counts, const std::string& addedText,
                                      const std::string& versionsText,
                                      const std::string& nothingText);
std::string skippedClause(std::int32_t skipped);
RomImportSummary directorySummary(const RomImportCounts& counts);
RomImportSummary downloadSummary(const RomImportCounts& counts);

}  // namespace velbra::win32::logic
