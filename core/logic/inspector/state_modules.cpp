// State modules (the machine's, plus the cartridge script's read-only "mapper"), the snapshot,
// the palette, and the watch list with the observer that reports changed values.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "logic/inspector/inspector_event_table.hpp"
#include "logic/inspector/local_inspector_service.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::inspector {

namespace hw = contracts::hardware;
using contracts::inspector::SnapshotReport;
using contracts::inspector::StateReport;
using contracts::inspector::WatchEntry;
using contracts::runtime::DebugContext;
using shared::CoreError;

namespace {

constexpr std::string_view kMapperModule = "mapper";

StateReport mapperModule(const hw::Cartridge& cartridge) {
  StateReport report{std::string(kMapperModule), false, {}};
  for (const std::string& item : cartridge.stateItems()) {
    report.fields.push_back(
        {item, cartridge.stateValue(item).value_or(0), "卡带脚本的内部状态（只读）"});
  }
  return report;
}

CoreError invalidState(std::string message) {
  return CoreError("hardware.invalidState", std::move(message));
}

}  // namespace

std::vector<StateReport> LocalInspectorService::collectModules(
    DebugContext& context, const std::optional<std::string>& module) {
  std::vector<StateReport> states;
  for (const std::string& name : context.debugger.stateModules()) {
    if (module && *module != name) continue;
    states.push_back({name, name == "cpu", context.debugger.getState(name)});
  }
  if (context.cartridge != nullptr && (!module || *module == kMapperModule)) {
    states.push_back(mapperModule(*context.cartridge));
  }
  if (module && states.empty()) throw invalidState("没有这个状态模块：" + *module);
  return states;
}

std::vector<StateReport> LocalInspectorService::getState(const std::optional<std::string>& module) {
  std::vector<StateReport> states;
  inspect([&](DebugContext& context) { states = collectModules(context, module); });
  return states;
}

StateReport LocalInspectorService::setState(const std::string& module,
                                            std::span<const hw::StateField> fields) {
  StateReport report;
  inspect([&](DebugContext& context) {
    // Only "cpu" takes changes; every other module the machine or the cartridge shows is
    // read-only, which is not the same failure as a module that does not exist.
    const auto modules = context.debugger.stateModules();
    const bool listed = std::find(modules.begin(), modules.end(), module) != modules.end();
    if (module == kMapperModule || (module != "cpu" && listed)) {
      throw CoreError("hardware.spaceReadOnly", module + " 的状态只读");
    }
    context.debugger.setState(module, std::vector<hw::StateField>(fields.begin(), fields.end()));
    report = {module, module == "cpu", context.debugger.getState(module)};
  });
  return report;
}

SnapshotReport LocalInspectorService::snapshot(const std::optional<std::string>& module) {
  SnapshotReport report;
  inspect([&](DebugContext& context) {
    report.cycles = context.machine.cpuRegisters().cycles;
    report.states = collectModules(context, module);
    report.breakpoints = context.debugger.listBreakpoints();
    report.watches = watches_;
  });
  return report;
}

std::vector<std::uint8_t> LocalInspectorService::palette() {
  std::vector<std::uint8_t> bytes;
  inspect([&](DebugContext& context) { bytes = context.debugger.palette(); });
  return bytes;
}

std::uint64_t LocalInspectorService::lookUp(DebugContext& context, std::string_view path) {
  const std::size_t dot = path.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == path.size()) {
    throw invalidState("状态路径应写成 <模块>.<状态项>：" + std::string(path));
  }
  const std::string module(path.substr(0, dot));
  const std::string item(path.substr(dot + 1));
  if (module == kMapperModule) {
    const std::optional<std::uint32_t> value =
        context.cartridge != nullptr ? context.cartridge->stateValue(item) : std::nullopt;
    if (!value) throw invalidState("卡带的脚本没有状态项：" + item);
    return *value;
  }
  for (const hw::StateField& field : context.debugger.getState(module)) {
    if (field.name == item) return field.value;
  }
  throw invalidState("模块 " + module + " 没有状态项：" + item);
}

WatchEntry LocalInspectorService::watch(const std::string& path) {
  WatchEntry entry;
  inspect([&](DebugContext& context) {
    const std::uint64_t value = lookUp(context, path);
    entry = {path, value};
    const bool known = std::any_of(watches_.begin(), watches_.end(),
                                   [&](const WatchEntry& watched) { return watched.path == path; });
    if (known) return;
    if (watches_.size() >= kMaxWatches) throw CoreError("inspector.watchLimit", "监视最多 64 项");
    watches_.push_back(entry);
  });
  return entry;
}

void LocalInspectorService::unwatch(const std::string& path) {
  inspect([&](DebugContext&) {
    const auto found =
        std::find_if(watches_.begin(), watches_.end(),
                     [&](const WatchEntry& watched) { return watched.path == path; });
    if (found == watches_.end()) throw CoreError("inspector.noWatch", "没有监视 " + path);
    watches_.erase(found);
  });
}

void LocalInspectorService::observe(DebugContext& context) {
  if (watches_.empty()) return;
  const std::uint64_t cycles = context.machine.cpuRegisters().cycles;
  struct Change {
    const std::string* path;
    std::uint64_t oldValue;
    std::uint64_t newValue;
  };
  std::vector<Change> changes;
  for (WatchEntry& entry : watches_) {
    std::uint64_t value = 0;
    try {
      value = lookUp(context, entry.path);
    } catch (const CoreError&) {
      continue;  // unreadable for now (no cartridge, say); reported once it reads again
    }
    if (value == entry.value) continue;
    changes.push_back({&entry.path, entry.value, value});
    entry.value = value;
  }
  if (!events_) return;
  for (const Change& change : changes) {
    events_->publish(
        "inspector.stateChanged",
        inspectorEvents().stateChanged.write(
            {*change.path, static_cast<std::int64_t>(change.oldValue),
             static_cast<std::int64_t>(change.newValue), static_cast<std::int64_t>(cycles)}));
  }
}

}  // namespace velbra::logic::inspector
