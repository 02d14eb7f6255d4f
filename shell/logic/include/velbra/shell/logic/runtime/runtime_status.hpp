#pragma once
// The runtime controller's copy of what the core last reported, and the lenient readers that
// take it from the replies: a missing field or one of another type gives the default, and a
// malformed list element is skipped on its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velbra/shell/contracts/runtime_model.hpp"

namespace velbra::win32::logic {

struct RuntimeCartridge {
  std::string path;
  std::string pluginName;  // the matched mapper plug-in's display name
};

// A gamepad port taken by a device.
struct PadOccupant {
  std::int32_t pad = 0;  // 0 for pad 1
  std::string device;    // "printer" or "mouse"
};

struct RuntimeStatus {
  bool powered = false;
  bool running = false;
  std::optional<std::string> machine;  // none: no machine is assembled
  std::optional<RuntimeCartridge> cartridge;
  std::optional<std::string> romLabel;
  bool mouse = false;
  bool keyboard = false;
  bool colorSwitch = false;
  bool colorSwitchOn = true;
  std::int32_t speed = 100;  // percent, 1 to 1000
  bool maxSpeed = false;     // unthrottled
  std::vector<PadOccupant> padOccupants;
};

// One entry of the recent-cartridges menu.
struct RecentCartridge {
  std::int64_t id = 0;
  std::string name;
};

struct MachineEntry {
  std::string id;
  std::string name;
  bool needsRom = false;
  bool supported = false;
  bool hasRom = false;
  std::string romLabel;
};

// A "runtime.status" result; none unless it holds both "power" and "mode".
std::optional<RuntimeStatus> readRuntimeStatus(const nlohmann::json& result);
// A "cartridges.recent" result.
std::vector<RecentCartridge> readRecentItems(const nlohmann::json& result);
// A "machines.list" result; entries without an id are dropped.
std::vector<MachineEntry> readMachineEntries(const nlohmann::json& result);
// One display preference into `display`; true when a field changed. Other ids, other JSON types
// and unknown choices change nothing.
bool applyDisplaySetting(contracts::DisplaySettings& display, std::string_view id,
                         const nlohmann::json& value);

// "已输入 12 个字符，跳过 3 个不能输入的字符" and its kin.
std::string typingReport(std::int64_t typed, std::int64_t skipped, bool aborted);
// "手柄 2 已被鼠标占用", one per occupied pad, only while powered.
std::vector<std::string> padOccupancyNotes(const std::optional<RuntimeStatus>& status);

}  // namespace velbra::win32::logic
