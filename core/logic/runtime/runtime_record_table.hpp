#pragma once
// The runtime's reply records and event payloads, each described once. The runtime writes its
// events from these in this layer; the runtime methods' results, the cartridges and machines
// records that nest them and the API description above take them from here too.

#include "contracts/runtime/runtime_records.hpp"
#include "logic/runtime/runtime_codecs.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::logic::runtime {

namespace records = contracts::runtime;

struct RuntimeRecordTable : shared::schema::RecordTable {
  RuntimeRecordTable();

  // Named schemas of the document.
  Of<records::CartridgeStorage> storage;
  Of<records::CartridgeSummary> summary;
  Of<records::RuntimeState> state;
  Of<records::PadOccupant> padOccupant;

  // Method results.
  Of<records::RuntimeStatus> status;
  Of<StateResult> stateResult;
  Of<RunResult> run;
  Of<records::StepOutcome> step;
  Of<records::SpeedSetting> speed;
  Of<ColorSwitchResult> colorSwitch;
  Of<FrameEventsResult> frameEvents;

  // Event payloads.
  Of<StateChange> stateChanged;
  Of<FrameEvent> frame;
  Of<RunFinished> runFinished;
  Of<BreakpointEvent> breakpointHit;
  Of<RuntimeErrorEvent> error;
};

// Built on first use; shared by every thread afterwards.
const RuntimeRecordTable& runtimeRecords();

}  // namespace velbra::logic::runtime
