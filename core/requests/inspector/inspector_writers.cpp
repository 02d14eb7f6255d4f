#include "requests/inspector/inspector_writers.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "logic/inspector/inspector_event_table.hpp"
#include "requests/inspector/inspector_record_table.hpp"

namespace velbra::requests::inspector {

using nlohmann::json;

json writeAddressInfo(const records::InspectorAddressInfo& info) {
  return inspectorRecords().addressInfo.write(info);
}

json writeBreakpoint(const records::InspectorBreakpoint& breakpoint) {
  return inspectorRecords().breakpoint.write(breakpoint);
}

json writeCallFrame(const records::InspectorCallFrame& frame) {
  return inspectorRecords().callFrame.write(frame);
}

json writeDebugEvent(const records::InspectorDebugEvent& event) {
  return inspectorRecords().debugEvent.write(event);
}

json writeDisassembledInstruction(const records::InspectorDisassembledInstruction& instruction) {
  return inspectorRecords().disassembledInstruction.write(instruction);
}

json writeMemorySpaceInfo(const records::InspectorMemorySpaceInfo& space) {
  return inspectorRecords().memorySpaceInfo.write(space);
}

json writeModuleState(const records::InspectorModuleState& state) {
  return inspectorRecords().moduleState.write(state);
}

json writeStateField(const records::InspectorStateField& field) {
  return inspectorRecords().stateField.write(field);
}

json writeProfileEntry(const records::InspectorProfileEntry& entry) {
  return inspectorRecords().profileEntry.write(entry);
}

json writeWatchedValue(const records::InspectorWatchedValue& watch) {
  return inspectorRecords().watchedValue.write(watch);
}

json writeListSpacesResult(const records::InspectorListSpacesResult& result) {
  return inspectorRecords().listSpaces.write(result);
}

json writeReadMemoryResult(const records::InspectorReadMemoryResult& result) {
  return inspectorRecords().readMemory.write(result);
}

json writeWriteMemoryResult(const records::InspectorWriteMemoryResult& result) {
  return inspectorRecords().writeMemory.write(result);
}

json writeResolveResult(const records::InspectorResolveResult& result) {
  return inspectorRecords().resolve.write(result);
}

json writeGetStateResult(const records::InspectorGetStateResult& result) {
  return inspectorRecords().getState.write(result);
}

json writeSnapshotResult(const records::InspectorSnapshotResult& result) {
  return inspectorRecords().snapshot.write(result);
}

json writeSetStateResult(const records::InspectorSetStateResult& result) {
  return inspectorRecords().setState.write(result);
}

json writeWatchResult(const records::InspectorWatchResult& result) {
  return inspectorRecords().watch.write(result);
}

json writeDisassembleResult(const records::InspectorDisassembleResult& result) {
  return inspectorRecords().disassemble.write(result);
}

json writeCdlStartResult(const records::InspectorCdlStartResult& result) {
  return inspectorRecords().cdlStart.write(result);
}

json writeCdlStopResult(const records::InspectorCdlStopResult& result) {
  return inspectorRecords().cdlStop.write(result);
}

json writeCdlSaveResult(const records::InspectorCdlSaveResult& result) {
  return inspectorRecords().cdlSave.write(result);
}

json writeTraceStartResult(const records::InspectorTraceStartResult& result) {
  return inspectorRecords().traceStart.write(result);
}

json writeTraceStopResult(const records::InspectorTraceStopResult& result) {
  return inspectorRecords().traceStop.write(result);
}

json writeTraceReadResult(const records::InspectorTraceReadResult& result) {
  return inspectorRecords().traceRead.write(result);
}

json writeAddBreakpointResult(const records::InspectorAddBreakpointResult& result) {
  return inspectorRecords().addBreakpoint.write(result);
}

json writeListBreakpointsResult(const records::InspectorListBreakpointsResult& result) {
  return inspectorRecords().listBreakpoints.write(result);
}

json writeClearBreakpointsResult(const records::InspectorClearBreakpointsResult& result) {
  return inspectorRecords().clearBreakpoints.write(result);
}

json writeCallStackResult(const records::InspectorCallStackResult& result) {
  return inspectorRecords().callStack.write(result);
}

json writeProfilerGetResult(const records::InspectorProfilerGetResult& result) {
  return inspectorRecords().profilerGet.write(result);
}

json writeEventsGetResult(const records::InspectorEventsGetResult& result) {
  return inspectorRecords().eventsGet.write(result);
}

json writeGetPaletteResult(const records::InspectorGetPaletteResult& result) {
  return inspectorRecords().getPalette.write(result);
}

json writeStateChangedEvent(const records::InspectorStateChangedEvent& event) {
  return logic::inspector::inspectorEvents().stateChanged.write(event);
}

void attachBinaryData(json& result, std::vector<std::uint8_t> bytes) {
  result["data"] = json::binary(std::move(bytes));
}

}  // namespace velbra::requests::inspector
