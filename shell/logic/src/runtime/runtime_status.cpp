#include "velbra/shell/logic/runtime/runtime_status.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "velbra/shell/logic/reply_readers.hpp"

namespace velbra::win32::logic {

namespace {

using nlohmann::json;

constexpr std::int64_t kMaxSpeedPercent = 1000;

std::optional<std::string> nonEmptyString(const json& value, std::string_view key) {
  auto text = stringField(value, key);
  if (text.empty()) return std::nullopt;
  return text;
}

const json* arrayMember(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it != value.end() && it->is_array() ? &*it : nullptr;
}

std::vector<PadOccupant> readPadOccupants(const json& result) {
  std::vector<PadOccupant> occupants;
  const auto* list = arrayMember(result, "padOccupants");
  if (!list) return occupants;
  for (const auto& element : *list) {
    const auto pad = integerField(element, "pad");
    const auto device = stringField(element, "device");
    if (!pad || *pad < INT32_MIN || *pad > INT32_MAX) continue;
    if (device != "printer" && device != "mouse") continue;
    occupants.push_back({static_cast<std::int32_t>(*pad), device});
  }
  return occupants;
}

// One preference's choices, in the order of the enum's values.
template <typename Enum, std::size_t N>
bool applyChoice(Enum& field, const json& value, const std::array<const char*, N>& names) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < N; ++i) {
    if (text == names[i]) {
      field = static_cast<Enum>(i);
      return true;
    }
  }
  return false;
}

bool applySwitch(bool& field, const json& value) {
  if (!value.is_boolean()) return false;
  field = value.get<bool>();
  return true;
}

}  // namespace

std::optional<RuntimeStatus> readRuntimeStatus(const json& result) {
  if (!result.is_object() || !result.contains("power") || !result.contains("mode"))
    return std::nullopt;
  RuntimeStatus status;
  status.powered = stringField(result, "power") == "on";
  status.running = stringField(result, "mode") == "running";
  status.machine = nonEmptyString(result, "machine");
  const auto cartridge = result.find("cartridge");
  if (cartridge != result.end() && cartridge->is_object())
    status.cartridge =
        RuntimeCartridge{stringField(*cartridge, "path"), stringField(*cartridge, "pluginName")};
  status.romLabel = nonEmptyString(result, "romLabel");
  status.mouse = boolField(result, "mouse");
  status.keyboard = boolField(result, "keyboard");
  status.colorSwitch = boolField(result, "colorSwitch");
  const auto switchOn = result.find("colorSwitchOn");
  status.colorSwitchOn =
      switchOn == result.end() || !switchOn->is_boolean() || switchOn->get<bool>();
  const auto speed = integerField(result, "speed");
  if (speed && *speed > 0)
    status.speed = static_cast<std::int32_t>(std::min(*speed, kMaxSpeedPercent));
  status.maxSpeed = boolField(result, "maxSpeed");
  status.padOccupants = readPadOccupants(result);
  return status;
}

std::vector<RecentCartridge> readRecentItems(const json& result) {
  std::vector<RecentCartridge> items;
  const auto* list = arrayMember(result, "items");
  if (!list) return items;
  for (const auto& element : *list) {
    const auto id = integerField(element, "id");
    if (id) items.push_back({*id, stringField(element, "name")});
  }
  return items;
}

std::vector<MachineEntry> readMachineEntries(const json& result) {
  std::vector<MachineEntry> machines;
  const auto* list = arrayMember(result, "machines");
  if (!list) return machines;
  for (const auto& element : *list) {
    if (!element.is_object()) continue;
    MachineEntry entry;
    entry.id = stringField(element, "id");
    if (entry.id.empty()) continue;
    entry.name = stringField(element, "name");
    entry.needsRom = boolField(element, "needsRom");
    entry.supported = boolField(element, "supported");
    const auto rom = element.find("rom");
    entry.hasRom = rom != element.end() && !rom->is_null();
    if (entry.hasRom && rom->is_object()) entry.romLabel = stringField(*rom, "label");
    machines.push_back(std::move(entry));
  }
  return machines;
}

bool applyDisplaySetting(contracts::DisplaySettings& display, std::string_view id,
                         const json& value) {
  static constexpr std::array<const char*, 2> kAspects{"4:3", "8:7"};
  static constexpr std::array<const char*, 2> kScalings{"fit", "integer"};
  static constexpr std::array<const char*, 2> kFilters{"smooth", "pixel"};
  static constexpr std::array<const char*, 7> kEffects{"off", "scanlineSoft", "scanline", "ntsc",
                                                       "pal", "crt",          "crtFlat"};
  static constexpr std::array<const char*, 2> kFits{"keep", "stretch"};
  const auto before = display;
  if (id == "display.aspect")
    applyChoice(display.aspect, value, kAspects);
  else if (id == "display.scaling")
    applyChoice(display.scaling, value, kScalings);
  else if (id == "display.filter")
    applyChoice(display.filter, value, kFilters);
  else if (id == "display.tvEffect")
    applyChoice(display.tvEffect, value, kEffects);
  else if (id == "display.showAllLines")
    applySwitch(display.showAllLines, value);
  else if (id == "display.fullScreen")
    applyChoice(display.fullScreen, value, kFits);
  else if (id == "input.captureMouse")
    applySwitch(display.captureMouse, value);
  return !(display == before);
}

std::string typingReport(std::int64_t typed, std::int64_t skipped, bool aborted) {
  const std::string skipPart =
      skipped <= 0 ? std::string() : "，跳过 " + std::to_string(skipped) + " 个不能输入的字符";
  if (aborted) return "已停止输入，已输入 " + std::to_string(typed) + " 个字符" + skipPart;
  if (typed != 0) return "已输入 " + std::to_string(typed) + " 个字符" + skipPart;
  return "没有可以输入的字符" + skipPart;
}

std::vector<std::string> padOccupancyNotes(const std::optional<RuntimeStatus>& status) {
  std::vector<std::string> notes;
  if (!status || !status->powered) return notes;
  std::vector<std::int32_t> seen;
  for (const auto& occupant : status->padOccupants) {
    if (std::find(seen.begin(), seen.end(), occupant.pad) != seen.end()) continue;
    seen.push_back(occupant.pad);
    notes.push_back("手柄 " + std::to_string(std::int64_t{occupant.pad} + 1) + " 已被" +
                    (occupant.device == "printer" ? "打印机" : "鼠标") + "占用");
  }
  return notes;
}

}  // namespace velbra::win32::logic
