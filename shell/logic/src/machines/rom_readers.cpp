#include "velbra/shell/logic/machines/rom_readers.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "velbra/shell/contracts/shell_api.hpp"
#include "velbra/shell/logic/reply_readers.hpp"

namespace velbra::win32::logic {

namespace {

std::int32_t clampedCount(std::size_t n) {
  return n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(n);
}

}  // namespace

std::optional<std::vector<MachineRomState>> readMachineList(const nlohmann::json& result) {
  const auto* machines = arrayField(result, "machines");
  if (!machines) return std::nullopt;
  std::vector<MachineRomState> list;
  for (const auto& element : *machines)
    if (auto state = readMachineRomState(element)) list.push_back(std::move(*state));
  return list;
}

std::optional<MachineRomState> readMachineRomState(const nlohmann::json& machine) {
  MachineRomState state;
  state.id = stringField(machine, "id");
  if (state.id.empty()) return std::nullopt;
  state.name = stringField(machine, "name");
  state.needsRom = boolField(machine, "needsRom");
  state.supported = boolField(machine, "supported");
  const auto rom = machine.find("rom");
  if (rom != machine.end() && rom->is_object()) {
    state.hasRom = true;
    state.fileName = stringField(*rom, "fileName");
    state.size = integerField(*rom, "size").value_or(0);
  }
  return state;
}

std::optional<std::vector<RomVersionInfo>> readRomVersions(const nlohmann::json& result) {
  const auto* versions = arrayField(result, "versions");
  if (!versions) return std::nullopt;
  std::vector<RomVersionInfo> list;
  for (const auto& element : *versions) {
    RomVersionInfo info;
    info.fileName = stringField(element, "fileName");
    if (info.fileName.empty()) continue;
    info.label = stringField(element, "label");
    info.size = integerField(element, "size").value_or(0);
    info.selected = boolField(element, "selected");
    list.push_back(std::move(info));
  }
  return list;
}

std::optional<RomImportCounts> readRomImportCounts(const nlohmann::json& result) {
  const auto* added = arrayField(result, "added");
  const auto* skipped = arrayField(result, "skipped");
  if (!added || !skipped) return std::nullopt;
  RomImportCounts counts;
  counts.added = clampedCount(added->size());
  std::size_t objects = 0;
  for (const auto& entry : *skipped) objects += entry.is_object();
  counts.skipped = clampedCount(objects);
  counts.versions = int32Field(result, "versions");
  return counts;
}

std::vector<contracts::RomMachineRow> makeMachineRows(
    const std::vector<MachineRomState>& machines) {
  std::vector<contracts::RomMachineRow> rows;
  for (const auto& machine : machines) {
    if (!machine.needsRom) continue;
    rows.push_back(
        {machine.id, machine.name, romStateText(machine), machine.hasRom, machine.supported});
  }
  return rows;
}

std::vector<contracts::RomVersionRow> makeVersionRows(const std::vector<RomVersionInfo>& versions) {
  std::vector<contracts::RomVersionRow> rows;
  for (const auto& version : versions) {
    contracts::RomVersionRow row;
    row.fileName = version.fileName;
    row.title = version.label.empty() ? version.fileName : version.label;
    row.detail = row.title == version.fileName
                     ? kilobyteText(version.size)
                     : version.fileName + "（" + kilobyteText(version.size) + "）";
    row.selected = version.selected;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string romStateText(const MachineRomState& state) {
  if (!state.supported) return "暂未支持";
  if (state.hasRom) return state.fileName + "（" + kilobyteText(state.size) + "）";
  return "未添加";
}

std::string kilobyteText(std::int64_t bytes) {
  const double kilobytes = std::floor(static_cast<double>(bytes) / 1024.0 + 0.5);
  return std::to_string(static_cast<std::int64_t>(kilobytes)) + " KB";
}

RomImportSummary composeImportSummary(const RomImportCounts& counts, const std::string& addedText,
                                      const std::string& versionsText,
                                      const std::string& nothingText) {
  const std::string& base = counts.added > 0      ? addedText
                            : counts.versions > 0 ? versionsText
                                                  : nothingText;
  const bool stored = counts.added > 0 || counts.versions > 0;
  return {base + skippedClause(counts.skipped),
          stored ? contracts::kNoticeSuccess : contracts::kNoticeWarning};
}

std::string skippedClause(std::int32_t skipped) {
  if (skipped <= 0) return {};
  return "；" + std::to_string(skipped) + " 个文件认不出是哪个机型的 ROM，已跳过";
}

RomImportSummary directorySummary(const RomImportCounts& counts) {
  return composeImportSummary(counts,
                              "已从目录添加 " + std::to_string(counts.added) + " 个机型的 ROM",
                              "已从目录保存 " + std::to_string(counts.versions) +
                                  " 个 ROM 文件，各机型已有 ROM，可点“替换”选择版本",
                              "目录里没有可添加的 ROM");
}

RomImportSummary downloadSummary(const RomImportCounts& counts) {
  return composeImportSummary(counts,
                              "已下载并添加 " + std::to_string(counts.added) + " 个机型的 ROM",
                              "已下载 " + std::to_string(counts.versions) +
                                  " 个 ROM 文件，各机型已有 ROM，可点“替换”选择版本",
                              "ROM 包里没有可添加的 ROM");
}

}  // namespace velbra::win32::logic
