#pragma once
// Writers of the inspector results and of the "inspector.stateChanged" payload. Optional
// fields are left out when unset, never written as null; lists are always written, empty or
// not. Raw bytes go out as a JSON binary value, which the debug server sends after the text.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "contracts/inspector/inspector_records.hpp"

namespace velbra::requests::inspector {

namespace records = contracts::inspector;

nlohmann::json writeAddressInfo(const records::InspectorAddressInfo& info);
nlohmann::json writeBreakpoint(const records::InspectorBreakpoint& breakpoint);
nlohmann::json writeCallFrame(const records::InspectorCallFrame& frame);
nlohmann::json writeDebugEvent(const records::InspectorDebugEvent& event);
nlohmann::json writeDisassembledInstruction(
    const records::InspectorDisassembledInstruction& instruction);
nlohmann::json writeMemorySpaceInfo(const records::InspectorMemorySpaceInfo& space);
nlohmann::json writeModuleState(const records::InspectorModuleState& state);
nlohmann::json writeStateField(const records::InspectorStateField& field);
nlohmann::json writeProfileEntry(const records::InspectorProfileEntry& entry);
nlohmann::json writeWatchedValue(const records::InspectorWatchedValue& watch);

nlohmann::json writeListSpacesResult(const records::InspectorListSpacesResult& result);
nlohmann::json writeReadMemoryResult(const records::InspectorReadMemoryResult& result);
nlohmann::json writeWriteMemoryResult(const records::InspectorWriteMemoryResult& result);
nlohmann::json writeResolveResult(const records::InspectorResolveResult& result);
nlohmann::json writeGetStateResult(const records::InspectorGetStateResult& result);
nlohmann::json writeSnapshotResult(const records::InspectorSnapshotResult& result);
nlohmann::json writeSetStateResult(const records::InspectorSetStateResult& result);
nlohmann::json writeWatchResult(const records::InspectorWatchResult& result);
nlohmann::json writeDisassembleResult(const records::InspectorDisassembleResult& result);
nlohmann::json writeCdlStartResult(const records::InspectorCdlStartResult& result);
nlohmann::json writeCdlStopResult(const records::InspectorCdlStopResult& result);
nlohmann::json writeCdlSaveResult(const records::InspectorCdlSaveResult& result);
nlohmann::json writeTraceStartResult(const records::InspectorTraceStartResult& result);
nlohmann::json writeTraceStopResult(const records::InspectorTraceStopResult& result);
nlohmann::json writeTraceReadResult(const records::InspectorTraceReadResult& result);
nlohmann::json writeAddBreakpointResult(const records::InspectorAddBreakpointResult& result);
nlohmann::json writeListBreakpointsResult(const records::InspectorListBreakpointsResult& result);
nlohmann::json writeClearBreakpointsResult(const records::InspectorClearBreakpointsResult& result);
nlohmann::json writeCallStackResult(const records::InspectorCallStackResult& result);
nlohmann::json writeProfilerGetResult(const records::InspectorProfilerGetResult& result);
nlohmann::json writeEventsGetResult(const records::InspectorEventsGetResult& result);
nlohmann::json writeGetPaletteResult(const records::InspectorGetPaletteResult& result);
nlohmann::json writeStateChangedEvent(const records::InspectorStateChangedEvent& event);

// Sets `data` of a written readMemory or getPalette result to a binary value (no subtype)
// that takes over the bytes, so a megabyte read is not copied again.
void attachBinaryData(nlohmann::json& result, std::vector<std::uint8_t> bytes);

}  // namespace velbra::requests::inspector
