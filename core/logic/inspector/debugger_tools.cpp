// Breakpoints, call stack, disassembly, profiler and event log: the machine's debugger kit
// does the work; empty answers become inspector errors.

#include <string>

#include "logic/inspector/local_inspector_service.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::inspector {

namespace hw = contracts::hardware;
using contracts::runtime::DebugContext;
using shared::CoreError;

namespace {

CoreError noBreakpoint(std::uint32_t id) {
  return CoreError("inspector.noBreakpoint", "没有编号为 " + std::to_string(id) + " 的断点");
}
CoreError noProfile() {
  return CoreError("inspector.noProfile", "还没有开始过子程序统计");
}
CoreError noEventLog() {
  return CoreError("inspector.noEventLog", "还没有开始过事件记录");
}

}  // namespace

hw::Breakpoint LocalInspectorService::addBreakpoint(hw::BreakpointKind kind, std::uint16_t address,
                                                    std::uint16_t endAddress,
                                                    const std::string& condition) {
  hw::Breakpoint added;
  inspect([&](DebugContext& context) {
    added = context.debugger.addBreakpoint(kind, address, endAddress, condition);
  });
  return added;
}

hw::Breakpoint LocalInspectorService::updateBreakpoint(
    std::uint32_t id, std::optional<bool> enabled, const std::optional<std::string>& condition) {
  hw::Breakpoint updated;
  inspect([&](DebugContext& context) {
    std::optional<std::string_view> text;
    if (condition) text = *condition;
    auto answer = context.debugger.updateBreakpoint(id, enabled, text);
    if (!answer) throw noBreakpoint(id);
    updated = std::move(*answer);
  });
  return updated;
}

std::vector<hw::Breakpoint> LocalInspectorService::listBreakpoints() {
  std::vector<hw::Breakpoint> list;
  inspect([&](DebugContext& context) { list = context.debugger.listBreakpoints(); });
  return list;
}

void LocalInspectorService::removeBreakpoint(std::uint32_t id) {
  inspect([&](DebugContext& context) {
    if (!context.debugger.removeBreakpoint(id)) throw noBreakpoint(id);
  });
}

std::uint64_t LocalInspectorService::clearBreakpoints() {
  std::uint64_t removed = 0;
  inspect([&](DebugContext& context) { removed = context.debugger.clearBreakpoints(); });
  return removed;
}

std::vector<hw::CallFrame> LocalInspectorService::callStack() {
  std::vector<hw::CallFrame> frames;
  inspect([&](DebugContext& context) { frames = context.debugger.callStack(); });
  return frames;
}

std::vector<hw::DisassembledInstruction> LocalInspectorService::disassemble(std::uint16_t address,
                                                                            std::uint32_t count) {
  std::vector<hw::DisassembledInstruction> lines;
  inspect([&](DebugContext& context) { lines = context.debugger.disassemble(address, count); });
  return lines;
}

void LocalInspectorService::startProfiler() {
  inspect([](DebugContext& context) { context.debugger.startProfiler(); });
}

hw::ProfileReport LocalInspectorService::stopProfiler() {
  hw::ProfileReport report;
  inspect([&](DebugContext& context) {
    if (!context.debugger.profile()) throw noProfile();
    context.debugger.stopProfiler();
    report = context.debugger.profile().value_or(hw::ProfileReport{});
  });
  return report;
}

hw::ProfileReport LocalInspectorService::profile() {
  hw::ProfileReport report;
  inspect([&](DebugContext& context) {
    auto answer = context.debugger.profile();
    if (!answer) throw noProfile();
    report = std::move(*answer);
  });
  return report;
}

void LocalInspectorService::startEventLog(std::uint32_t maxEvents) {
  inspect([&](DebugContext& context) { context.debugger.startEventLog(maxEvents); });
}

void LocalInspectorService::stopEventLog() {
  inspect([](DebugContext& context) {
    if (!context.debugger.eventLog(std::nullopt, 1)) throw noEventLog();
    context.debugger.stopEventLog();
  });
}

hw::EventLogOutput LocalInspectorService::eventLog(std::optional<std::uint64_t> fromFrame,
                                                   std::uint32_t maxEvents) {
  hw::EventLogOutput output;
  inspect([&](DebugContext& context) {
    auto answer = context.debugger.eventLog(fromFrame, maxEvents);
    if (!answer) throw noEventLog();
    output = std::move(*answer);
  });
  return output;
}

}  // namespace velbra::logic::inspector
