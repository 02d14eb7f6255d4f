#include "requests/inspector/inspector_writers.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "requests/codec/result_writers.hpp"

namespace velbra::requests::inspector {

using nlohmann::json;

using codec::writeArray;

json writeAddressInfo(const records::InspectorAddressInfo& info) {
  json out = json::object();
  out["kind"] = info.kind;
  if (info.region) out["region"] = *info.region;
  if (info.offset) out["offset"] = *info.offset;
  out["description"] = info.description;
  return out;
}

json writeBreakpoint(const records::InspectorBreakpoint& breakpoint) {
  json out = json::object();
  out["id"] = breakpoint.id;
  out["kind"] = breakpoint.kind;
  out["address"] = breakpoint.address;
  out["endAddress"] = breakpoint.endAddress;
  out["hits"] = breakpoint.hits;
  out["enabled"] = breakpoint.enabled;
  if (breakpoint.condition) out["condition"] = *breakpoint.condition;
  return out;
}

json writeCallFrame(const records::InspectorCallFrame& frame) {
  json out = json::object();
  out["kind"] = frame.kind;
  out["callAddress"] = frame.callAddress;
  out["targetAddress"] = frame.targetAddress;
  out["returnAddress"] = frame.returnAddress;
  out["stackPointer"] = frame.stackPointer;
  return out;
}

json writeDebugEvent(const records::InspectorDebugEvent& event) {
  json out = json::object();
  out["frame"] = event.frame;
  out["scanline"] = event.scanline;
  out["dot"] = event.dot;
  out["kind"] = event.kind;
  out["address"] = event.address;
  out["value"] = event.value;
  out["pc"] = event.pc;
  out["cycles"] = event.cycles;
  return out;
}

json writeDisassembledInstruction(const records::InspectorDisassembledInstruction& instruction) {
  json out = json::object();
  out["address"] = instruction.address;
  out["bytes"] = instruction.bytes;
  out["text"] = instruction.text;
  out["unofficial"] = instruction.unofficial;
  return out;
}

json writeMemorySpaceInfo(const records::InspectorMemorySpaceInfo& space) {
  json out = json::object();
  out["id"] = space.id;
  out["description"] = space.description;
  out["size"] = space.size;
  out["writable"] = space.writable;
  return out;
}

json writeModuleState(const records::InspectorModuleState& state) {
  json out = json::object();
  out["module"] = state.module;
  out["writable"] = state.writable;
  out["fields"] = writeArray(state.fields, writeStateField);
  return out;
}

json writeStateField(const records::InspectorStateField& field) {
  json out = json::object();
  out["name"] = field.name;
  out["value"] = field.value;
  if (field.description) out["description"] = *field.description;
  return out;
}

json writeProfileEntry(const records::InspectorProfileEntry& entry) {
  json out = json::object();
  out["kind"] = entry.kind;
  out["address"] = entry.address;
  out["calls"] = entry.calls;
  out["inclusiveCycles"] = entry.inclusiveCycles;
  out["exclusiveCycles"] = entry.exclusiveCycles;
  return out;
}

json writeWatchedValue(const records::InspectorWatchedValue& watch) {
  json out = json::object();
  out["path"] = watch.path;
  out["value"] = watch.value;
  return out;
}

json writeListSpacesResult(const records::InspectorListSpacesResult& result) {
  json out = json::object();
  out["spaces"] = writeArray(result.spaces, writeMemorySpaceInfo);
  return out;
}

json writeReadMemoryResult(const records::InspectorReadMemoryResult& result) {
  json out = json::object();
  out["space"] = result.space;
  out["address"] = result.address;
  out["length"] = result.length;
  if (result.data) attachBinaryData(out, *result.data);
  return out;
}

json writeWriteMemoryResult(const records::InspectorWriteMemoryResult& result) {
  json out = json::object();
  out["space"] = result.space;
  out["address"] = result.address;
  out["written"] = result.written;
  return out;
}

json writeResolveResult(const records::InspectorResolveResult& result) {
  json out = json::object();
  out["target"] = writeAddressInfo(result.target);
  return out;
}

json writeGetStateResult(const records::InspectorGetStateResult& result) {
  json out = json::object();
  out["states"] = writeArray(result.states, writeModuleState);
  return out;
}

json writeSnapshotResult(const records::InspectorSnapshotResult& result) {
  json out = json::object();
  out["cycles"] = result.cycles;
  out["states"] = writeArray(result.states, writeModuleState);
  out["breakpoints"] = writeArray(result.breakpoints, writeBreakpoint);
  out["watches"] = writeArray(result.watches, writeWatchedValue);
  return out;
}

json writeSetStateResult(const records::InspectorSetStateResult& result) {
  json out = json::object();
  out["state"] = writeModuleState(result.state);
  return out;
}

json writeWatchResult(const records::InspectorWatchResult& result) {
  json out = json::object();
  out["watch"] = writeWatchedValue(result.watch);
  return out;
}

json writeDisassembleResult(const records::InspectorDisassembleResult& result) {
  json out = json::object();
  out["instructions"] = writeArray(result.instructions, writeDisassembledInstruction);
  return out;
}

json writeCdlStartResult(const records::InspectorCdlStartResult& result) {
  json out = json::object();
  out["size"] = result.size;
  return out;
}

json writeCdlStopResult(const records::InspectorCdlStopResult& result) {
  json out = json::object();
  out["size"] = result.size;
  out["codeBytes"] = result.codeBytes;
  out["dataBytes"] = result.dataBytes;
  return out;
}

json writeCdlSaveResult(const records::InspectorCdlSaveResult& result) {
  json out = json::object();
  out["file"] = result.file;
  out["size"] = result.size;
  out["codeBytes"] = result.codeBytes;
  out["dataBytes"] = result.dataBytes;
  return out;
}

json writeTraceStartResult(const records::InspectorTraceStartResult& result) {
  json out = json::object();
  out["id"] = result.id;
  return out;
}

json writeTraceStopResult(const records::InspectorTraceStopResult& result) {
  json out = json::object();
  out["file"] = result.file;
  out["lines"] = result.lines;
  out["truncated"] = result.truncated;
  return out;
}

json writeTraceReadResult(const records::InspectorTraceReadResult& result) {
  json out = json::object();
  out["first"] = result.first;
  out["total"] = result.total;
  out["oldest"] = result.oldest;
  out["truncated"] = result.truncated;
  out["lines"] = codec::writeValues(result.lines);
  return out;
}

json writeAddBreakpointResult(const records::InspectorAddBreakpointResult& result) {
  json out = json::object();
  out["breakpoint"] = writeBreakpoint(result.breakpoint);
  return out;
}

json writeListBreakpointsResult(const records::InspectorListBreakpointsResult& result) {
  json out = json::object();
  out["breakpoints"] = writeArray(result.breakpoints, writeBreakpoint);
  return out;
}

json writeClearBreakpointsResult(const records::InspectorClearBreakpointsResult& result) {
  json out = json::object();
  out["removed"] = result.removed;
  return out;
}

json writeCallStackResult(const records::InspectorCallStackResult& result) {
  json out = json::object();
  out["frames"] = writeArray(result.frames, writeCallFrame);
  return out;
}

json writeProfilerGetResult(const records::InspectorProfilerGetResult& result) {
  json out = json::object();
  out["active"] = result.active;
  out["totalCycles"] = result.totalCycles;
  out["entries"] = writeArray(result.entries, writeProfileEntry);
  return out;
}

json writeEventsGetResult(const records::InspectorEventsGetResult& result) {
  json out = json::object();
  out["active"] = result.active;
  out["frame"] = result.frame;
  out["dropped"] = result.dropped;
  out["events"] = writeArray(result.events, writeDebugEvent);
  return out;
}

json writeGetPaletteResult(const records::InspectorGetPaletteResult& result) {
  json out = json::object();
  out["count"] = result.count;
  if (result.data) attachBinaryData(out, *result.data);
  return out;
}

json writeStateChangedEvent(const records::InspectorStateChangedEvent& event) {
  json out = json::object();
  out["path"] = event.path;
  out["oldValue"] = event.oldValue;
  out["newValue"] = event.newValue;
  out["cycles"] = event.cycles;
  return out;
}

void attachBinaryData(json& result, std::vector<std::uint8_t> bytes) {
  result["data"] = json::binary(std::move(bytes));
}

}  // namespace velbra::requests::inspector
