#pragma once
// The inspector's reply records, each described once: the writers write from these and the
// module's API description takes their schemas from them.

#include "contracts/inspector/inspector_records.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::requests::inspector {

namespace records = contracts::inspector;

struct InspectorRecordTable : shared::schema::RecordTable {
  InspectorRecordTable();

  // Named schemas of the document.
  Of<records::InspectorMemorySpaceInfo> memorySpaceInfo;
  Of<records::InspectorAddressInfo> addressInfo;
  Of<records::InspectorStateField> stateField;
  Of<records::InspectorBreakpoint> breakpoint;
  Of<records::InspectorDisassembledInstruction> disassembledInstruction;
  Of<records::InspectorWatchedValue> watchedValue;
  Of<records::InspectorModuleState> moduleState;
  Of<records::InspectorCallFrame> callFrame;
  Of<records::InspectorProfileEntry> profileEntry;
  Of<records::InspectorDebugEvent> debugEvent;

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
};

// The kinds a breakpoint can be of.
shared::schema::Schema breakpointKind();

// Built on first use; shared by every thread afterwards.
const InspectorRecordTable& inspectorRecords();

}  // namespace velbra::requests::inspector
