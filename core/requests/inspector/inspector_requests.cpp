#include "requests/inspector/inspector_requests.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "requests/codec/service_methods.hpp"
#include "requests/inspector/inspector_record_table.hpp"
#include "shared/core_error.hpp"
#include "shared/schema/schema.hpp"

namespace velbra::requests::inspector {

namespace hw = contracts::hardware;
namespace schema = shared::schema;
using contracts::inspector::InspectorService;
using nlohmann::json;

namespace {

constexpr const char* kPath = "params";
constexpr const char* kModule = "inspector";
constexpr std::int64_t kDefaultMaxLines = 100000;
constexpr std::int64_t kDefaultDisassembleCount = 16;
constexpr std::int64_t kDefaultEventLogSize = 65536;
constexpr std::int64_t kDefaultEventsReturned = 20000;
constexpr std::int64_t kDefaultTraceReadLines = 1000;

constexpr std::array<const char*, 7> kBreakpointKinds = {"execute", "read", "write", "irq",
                                                         "nmi",     "brk",  "reset"};
constexpr std::array<const char*, 5> kFrameKinds = {"jsr", "irq", "nmi", "brk", "root"};
constexpr std::array<const char*, 5> kEventKinds = {"read", "write", "irq", "nmi", "brk"};

template <std::size_t N>
std::string nameOf(const std::array<const char*, N>& names, std::size_t value) {
  return value < N ? names[value] : "";
}

std::int64_t signedValue(std::uint64_t value) {
  return static_cast<std::int64_t>(value);
}

// Ids have no upper bound in the schema; one past 32 bits names nothing, like the largest.
std::uint32_t idOf(std::int64_t id) {
  return static_cast<std::uint32_t>(std::min<std::int64_t>(id, UINT32_MAX));
}

records::InspectorMemorySpaceInfo spaceInfo(const hw::MemorySpace& space) {
  return {space.id, space.description, signedValue(space.size), space.writable};
}

records::InspectorAddressInfo addressInfo(const hw::AddressTarget& target) {
  records::InspectorAddressInfo info;
  info.kind = target.kind;
  if (!target.region.empty()) {
    info.region = target.region;
    info.offset = signedValue(target.offset);
  }
  info.description = target.description;
  return info;
}

records::InspectorModuleState moduleState(const contracts::inspector::StateReport& report) {
  records::InspectorModuleState state{report.module, report.writable, {}};
  for (const hw::StateField& field : report.fields) {
    state.fields.push_back({field.name, signedValue(field.value), field.description});
  }
  return state;
}

records::InspectorBreakpoint breakpointRecord(const hw::Breakpoint& breakpoint) {
  records::InspectorBreakpoint record;
  record.id = breakpoint.id;
  record.kind = nameOf(kBreakpointKinds, static_cast<std::size_t>(breakpoint.kind));
  record.address = breakpoint.address;
  record.endAddress = breakpoint.endAddress;
  record.hits = signedValue(breakpoint.hits);
  record.enabled = breakpoint.enabled;
  if (!breakpoint.condition.empty()) record.condition = breakpoint.condition;
  return record;
}

std::vector<records::InspectorBreakpoint> breakpointRecords(
    const std::vector<hw::Breakpoint>& breakpoints) {
  std::vector<records::InspectorBreakpoint> out;
  out.reserve(breakpoints.size());
  for (const auto& breakpoint : breakpoints) out.push_back(breakpointRecord(breakpoint));
  return out;
}

records::InspectorProfilerGetResult profileRecord(const hw::ProfileReport& report) {
  records::InspectorProfilerGetResult result{report.active, signedValue(report.totalCycles), {}};
  for (const hw::ProfileEntry& entry : report.entries) {
    result.entries.push_back({nameOf(kFrameKinds, entry.kind), entry.address,
                              signedValue(entry.calls), signedValue(entry.inclusiveCycles),
                              signedValue(entry.exclusiveCycles)});
  }
  return result;
}

std::string recordingFile(const std::optional<std::string>& file) {
  return file.value_or("");
}

json traceStart(const InspectorRecordTable& t, InspectorService& inspector, const json& params) {
  const auto read = t.traceStartParams.read(params, kPath);
  hw::RecorderSpec spec;
  spec.kind = read.kind == "io"    ? hw::RecorderKind::io
              : read.kind == "irq" ? hw::RecorderKind::irq
                                   : hw::RecorderKind::instruction;
  spec.maxLines = static_cast<std::uint32_t>(read.maxLines.value_or(kDefaultMaxLines));
  spec.unique = read.unique.value_or(false);
  spec.ring = read.ring.value_or(false);
  return t.traceStart.write({inspector.startRecording(spec, recordingFile(read.file))});
}

json callLogStart(const InspectorRecordTable& t, InspectorService& inspector, const json& params) {
  const auto read = t.callLogStartParams.read(params, kPath);
  hw::RecorderSpec spec;
  spec.kind = hw::RecorderKind::callLog;
  spec.address = static_cast<std::uint16_t>(read.address);
  spec.stackBytes = static_cast<std::uint8_t>(read.stackBytes.value_or(0));
  for (const auto& range : read.ranges.value_or(std::vector<records::InspectorMemoryRangeSpec>{})) {
    spec.ranges.push_back(
        {static_cast<std::uint16_t>(range.address), static_cast<std::uint16_t>(range.length)});
  }
  for (const auto& skip : read.skip.value_or(std::vector<records::InspectorByteCondition>{})) {
    spec.skip.push_back(
        {static_cast<std::uint16_t>(skip.address), static_cast<std::uint8_t>(skip.value)});
  }
  spec.maxLines = static_cast<std::uint32_t>(read.maxLines.value_or(kDefaultMaxLines));
  return t.traceStart.write({inspector.startRecording(spec, recordingFile(read.file))});
}

json recordingStop(const InspectorRecordTable& t, InspectorService& inspector, const json& params,
                   bool callLog) {
  const auto& described = callLog ? t.callLogStopParams : t.traceStopParams;
  const auto report = inspector.stopRecording(idOf(described.read(params, kPath).id), callLog);
  return t.traceStop.write({report.file, signedValue(report.lines), report.truncated});
}

json addBreakpoint(const InspectorRecordTable& t, InspectorService& inspector, const json& params) {
  const auto read = t.addBreakpointParams.read(params, kPath);
  std::size_t kind = 0;
  while (kind < kBreakpointKinds.size() && read.kind != kBreakpointKinds[kind]) ++kind;
  const auto breakpointKind = static_cast<hw::BreakpointKind>(kind);
  if (hw::isAddressKind(breakpointKind) && !read.address) {
    throw shared::CoreError("inspector.invalidBreakpoint", "此种断点要给 address");
  }
  const std::int64_t address = read.address.value_or(0);
  const std::int64_t endAddress = read.endAddress.value_or(address);
  const hw::Breakpoint added =
      inspector.addBreakpoint(breakpointKind, static_cast<std::uint16_t>(address),
                              static_cast<std::uint16_t>(endAddress), read.condition.value_or(""));
  return t.addBreakpoint.write({breakpointRecord(added)});
}

json eventsGet(const InspectorRecordTable& t, InspectorService& inspector, const json& params) {
  const auto read = t.eventsGetParams.read(params, kPath);
  std::optional<std::uint64_t> from;
  if (read.fromFrame) from = static_cast<std::uint64_t>(*read.fromFrame);
  const auto output = inspector.eventLog(
      from, static_cast<std::uint32_t>(read.maxEvents.value_or(kDefaultEventsReturned)));
  records::InspectorEventsGetResult result{
      output.active, signedValue(output.frame), signedValue(output.dropped), {}};
  result.events.reserve(output.events.size());
  for (const hw::DebugEvent& event : output.events) {
    result.events.push_back({signedValue(event.frame), event.scanline, event.dot,
                             nameOf(kEventKinds, event.kind), event.address, event.value, event.pc,
                             signedValue(event.cycles)});
  }
  return t.eventsGet.write(result);
}

json setState(const InspectorRecordTable& t, InspectorService& inspector, const json& params) {
  const auto read = t.setStateParams.read(params, kPath);
  std::vector<hw::StateField> fields;
  fields.reserve(read.fields.size());
  for (const auto& field : read.fields) {
    fields.push_back(
        {field.name, static_cast<std::uint64_t>(field.value), field.description.value_or("")});
  }
  return t.setState.write({moduleState(inspector.setState(read.module, fields))});
}

}  // namespace

void addInspectorRequests(platform::RequestRouter& router,
                          std::shared_ptr<InspectorService> inspector) {
  const codec::AddServiceMethod add(router, kModule, inspector);
  const InspectorRecordTable& t = inspectorRecords();
  // The table is built once and never freed: the handlers hold it by reference.
  add("inspector.listSpaces", [&t](InspectorService& in, const json& params) {
    schema::requireEmptyObject(params, kPath);
    records::InspectorListSpacesResult result;
    for (const auto& space : in.listSpaces()) result.spaces.push_back(spaceInfo(space));
    return t.listSpaces.write(result);
  });
  add("inspector.readMemory", [&t](InspectorService& in, const json& params) {
    const auto read = t.readMemoryParams.read(params, kPath);
    auto bytes = in.readMemory(read.space, static_cast<std::uint32_t>(read.address),
                               static_cast<std::uint32_t>(read.length));
    json result = t.readMemory.write({read.space, read.address, read.length, std::nullopt});
    attachBinaryData(result, std::move(bytes));
    return result;
  });
  add("inspector.writeMemory", [&t](InspectorService& in, const json& params) {
    const auto read = t.writeMemoryParams.read(params, kPath);
    std::vector<std::uint8_t> bytes(read.bytes.begin(), read.bytes.end());
    const std::uint64_t written =
        in.writeMemory(read.space, static_cast<std::uint32_t>(read.address), bytes);
    return t.writeMemory.write({read.space, read.address, signedValue(written)});
  });
  add("inspector.resolve", [&t](InspectorService& in, const json& params) {
    const auto read = t.resolveParams.read(params, kPath);
    return t.resolve.write(
        {addressInfo(in.resolve(read.space, static_cast<std::uint32_t>(read.address)))});
  });
  add("inspector.getState", [&t](InspectorService& in, const json& params) {
    records::InspectorGetStateResult result;
    for (const auto& report : in.getState(t.getStateParams.read(params, kPath).module)) {
      result.states.push_back(moduleState(report));
    }
    return t.getState.write(result);
  });
  add("inspector.snapshot", [&t](InspectorService& in, const json& params) {
    const auto report = in.snapshot(t.getStateParams.read(params, kPath).module);
    records::InspectorSnapshotResult result;
    result.cycles = signedValue(report.cycles);
    for (const auto& state : report.states) result.states.push_back(moduleState(state));
    result.breakpoints = breakpointRecords(report.breakpoints);
    for (const auto& watch : report.watches) {
      result.watches.push_back({watch.path, signedValue(watch.value)});
    }
    return t.snapshot.write(result);
  });
  add("inspector.watch", [&t](InspectorService& in, const json& params) {
    const auto entry = in.watch(t.watchParams.read(params, kPath).path);
    return t.watch.write({{entry.path, signedValue(entry.value)}});
  });
  add("inspector.unwatch", [&t](InspectorService& in, const json& params) {
    in.unwatch(t.watchParams.read(params, kPath).path);
    return schema::writeEmptyObject();
  });
  add("inspector.disassemble", [&t](InspectorService& in, const json& params) {
    const auto read = t.disassembleParams.read(params, kPath);
    records::InspectorDisassembleResult result;
    for (const auto& line : in.disassemble(
             static_cast<std::uint16_t>(read.address),
             static_cast<std::uint32_t>(read.count.value_or(kDefaultDisassembleCount)))) {
      result.instructions.push_back({line.address, line.bytes, line.text, line.unofficial});
    }
    return t.disassemble.write(result);
  });
  add("inspector.cdlStart", [&t](InspectorService& in, const json& params) {
    schema::requireEmptyObject(params, kPath);
    return t.cdlStart.write({signedValue(in.startCdl().size)});
  });
  add("inspector.cdlStop", [&t](InspectorService& in, const json& params) {
    schema::requireEmptyObject(params, kPath);
    const auto report = in.stopCdl();
    return t.cdlStop.write(
        {signedValue(report.size), signedValue(report.codeBytes), signedValue(report.dataBytes)});
  });
  add("inspector.cdlSave", [&t](InspectorService& in, const json& params) {
    const auto report = in.saveCdl(t.cdlSaveParams.read(params, kPath).file.value_or(""));
    return t.cdlSave.write({report.file, signedValue(report.size), signedValue(report.codeBytes),
                            signedValue(report.dataBytes)});
  });
  add("inspector.traceStart",
      [&t](InspectorService& in, const json& params) { return traceStart(t, in, params); });
  add("inspector.traceStop", [&t](InspectorService& in, const json& params) {
    return recordingStop(t, in, params, false);
  });
  add("inspector.callLogStart",
      [&t](InspectorService& in, const json& params) { return callLogStart(t, in, params); });
  add("inspector.callLogStop", [&t](InspectorService& in, const json& params) {
    return recordingStop(t, in, params, true);
  });
  add("inspector.addBreakpoint",
      [&t](InspectorService& in, const json& params) { return addBreakpoint(t, in, params); });
  add("inspector.updateBreakpoint", [&t](InspectorService& in, const json& params) {
    const auto read = t.updateBreakpointParams.read(params, kPath);
    const auto updated = in.updateBreakpoint(idOf(read.id), read.enabled, read.condition);
    return t.addBreakpoint.write({breakpointRecord(updated)});
  });
  add("inspector.callStack", [&t](InspectorService& in, const json& params) {
    schema::requireEmptyObject(params, kPath);
    records::InspectorCallStackResult result;
    for (const auto& frame : in.callStack()) {
      result.frames.push_back({nameOf(kFrameKinds, frame.kind), frame.callAddress,
                               frame.targetAddress, frame.returnAddress, frame.stackPointer});
    }
    return t.callStack.write(result);
  });
  add("inspector.profilerStart", [](InspectorService& in, const json& params) {
    schema::requireEmptyObject(params, kPath);
    in.startProfiler();
    return schema::writeEmptyObject();
  });
  add("inspector.profilerStop", [&t](InspectorService& in, const json& params) {
    schema::requireEmptyObject(params, kPath);
    return t.profilerGet.write(profileRecord(in.stopProfiler()));
  });
  add("inspector.profilerGet", [&t](InspectorService& in, const json& params) {
    schema::requireEmptyObject(params, kPath);
    return t.profilerGet.write(profileRecord(in.profile()));
  });
  add("inspector.eventsStart", [&t](InspectorService& in, const json& params) {
    const auto maxEvents =
        t.eventsStartParams.read(params, kPath).maxEvents.value_or(kDefaultEventLogSize);
    in.startEventLog(static_cast<std::uint32_t>(maxEvents));
    return schema::writeEmptyObject();
  });
  add("inspector.eventsStop", [](InspectorService& in, const json& params) {
    schema::requireEmptyObject(params, kPath);
    in.stopEventLog();
    return schema::writeEmptyObject();
  });
  add("inspector.eventsGet",
      [&t](InspectorService& in, const json& params) { return eventsGet(t, in, params); });
  add("inspector.getPalette", [&t](InspectorService& in, const json& params) {
    schema::requireEmptyObject(params, kPath);
    auto bytes = in.palette();
    json result = t.getPalette.write({signedValue(bytes.size() / 4), std::nullopt});
    attachBinaryData(result, std::move(bytes));
    return result;
  });
  add("inspector.traceRead", [&t](InspectorService& in, const json& params) {
    const auto read = t.traceReadParams.read(params, kPath);
    const auto slice = in.readRecording(
        idOf(read.id), static_cast<std::uint64_t>(read.from.value_or(0)),
        static_cast<std::uint32_t>(read.maxLines.value_or(kDefaultTraceReadLines)));
    return t.traceRead.write({signedValue(slice.first), signedValue(slice.total),
                              signedValue(slice.oldest), slice.truncated, slice.lines});
  });
  add("inspector.listBreakpoints", [&t](InspectorService& in, const json& params) {
    schema::requireEmptyObject(params, kPath);
    return t.listBreakpoints.write({breakpointRecords(in.listBreakpoints())});
  });
  add("inspector.removeBreakpoint", [&t](InspectorService& in, const json& params) {
    in.removeBreakpoint(idOf(t.removeBreakpointParams.read(params, kPath).id));
    return schema::writeEmptyObject();
  });
  add("inspector.clearBreakpoints", [&t](InspectorService& in, const json& params) {
    schema::requireEmptyObject(params, kPath);
    return t.clearBreakpoints.write({signedValue(in.clearBreakpoints())});
  });
  add("inspector.setState",
      [&t](InspectorService& in, const json& params) { return setState(t, in, params); });
}

}  // namespace velbra::requests::inspector
