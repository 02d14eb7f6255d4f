#pragma once
// The inspector's records, each described once: the handlers read their params and write their
// replies from these, and the module's API description takes its schemas from them.

#include <cstdint>
#include <vector>

#include "contracts/inspector/inspector_records.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::requests::inspector {

namespace records = contracts::inspector;

struct InspectorRecordTable : shared::schema::RecordTable {
  InspectorRecordTable();

  // Named schemas of the document.
  Of<records::InspectorMemorySpaceInfo> memorySpaceInfo;
  Of<records::InspectorAddressInfo> addressInfo;
  Of<records::InspectorStateField> stateField;  // also a setState item
  Of<records::InspectorBreakpoint> breakpoint;
  Of<records::InspectorDisassembledInstruction> disassembledInstruction;
  Of<records::InspectorWatchedValue> watchedValue;
  Of<records::InspectorModuleState> moduleState;
  Of<records::InspectorCallFrame> callFrame;
  Of<records::InspectorProfileEntry> profileEntry;
  Of<records::InspectorDebugEvent> debugEvent;
  Of<records::InspectorByteCondition> byteCondition;
  Of<records::InspectorMemoryRangeSpec> memoryRangeSpec;

  // Method results (the event payload is the logic's own).
  Of<records::InspectorListSpacesResult> listSpaces;
  Of<records::InspectorReadMemoryResult> readMemory;
  Of<records::InspectorWriteMemoryResult> writeMemory;
  Of<records::InspectorResolveResult> resolve;
  Of<records::InspectorGetStateResult> getState;
  Of<records::InspectorSnapshotResult> snapshot;
  Of<records::InspectorSetStateResult> setState;
  Of<records::InspectorWatchResult> watch;
  Of<records::InspectorDisassembleResult> disassemble;
  Of<records::InspectorCdlStartResult> cdlStart;
  Of<records::InspectorCdlStopResult> cdlStop;
  Of<records::InspectorCdlSaveResult> cdlSave;
  Of<records::InspectorTraceStartResult> traceStart;
  Of<records::InspectorTraceStopResult> traceStop;
  Of<records::InspectorTraceReadResult> traceRead;
  Of<records::InspectorAddBreakpointResult> addBreakpoint;
  Of<records::InspectorListBreakpointsResult> listBreakpoints;
  Of<records::InspectorClearBreakpointsResult> clearBreakpoints;
  Of<records::InspectorCallStackResult> callStack;
  Of<records::InspectorProfilerGetResult> profilerGet;
  Of<records::InspectorEventsGetResult> eventsGet;
  Of<records::InspectorGetPaletteResult> getPalette;

  // Method params. They check the form only: which breakpoints need an address, what an absent
  // member defaults to and whether a space exists are the handlers' and the service's decisions.
  Of<records::InspectorReadMemoryParams> readMemoryParams;
  Of<records::InspectorWriteMemoryParams> writeMemoryParams;
  Of<records::InspectorResolveParams> resolveParams;
  Of<records::InspectorGetStateParams> getStateParams;  // also inspector.snapshot
  Of<records::InspectorWatchParams> watchParams;        // also inspector.unwatch
  Of<records::InspectorDisassembleParams> disassembleParams;
  Of<records::InspectorCdlSaveParams> cdlSaveParams;
  Of<records::InspectorTraceStartParams> traceStartParams;
  Of<records::InspectorCallLogStartParams> callLogStartParams;
  Of<records::InspectorTraceReadParams> traceReadParams;
  // The id of traceStop, callLogStop and removeBreakpoint; each names what it counts.
  Of<records::InspectorTraceStopParams> traceStopParams;
  Of<records::InspectorTraceStopParams> callLogStopParams;
  Of<records::InspectorTraceStopParams> removeBreakpointParams;
  Of<records::InspectorAddBreakpointParams> addBreakpointParams;
  Of<records::InspectorUpdateBreakpointParams> updateBreakpointParams;
  Of<records::InspectorEventsStartParams> eventsStartParams;
  Of<records::InspectorEventsGetParams> eventsGetParams;
  Of<records::InspectorSetStateParams> setStateParams;
};

// Sets `data` of a written readMemory or getPalette result to a binary value (no subtype)
// that takes over the bytes, so a megabyte read is not copied again. The debug server sends it
// after the text.
void attachBinaryData(nlohmann::json& result, std::vector<std::uint8_t> bytes);

// Built on first use; shared by every thread afterwards.
const InspectorRecordTable& inspectorRecords();

}  // namespace velbra::requests::inspector
