#pragma once
// The inspector module's event payload, described once: the watched state modules publish it
// from here, and the API description takes its schema too.

#include "contracts/inspector/inspector_records.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::logic::inspector {

struct InspectorEventTable : shared::schema::RecordTable {
  InspectorEventTable();

  Of<contracts::inspector::InspectorStateChangedEvent> stateChanged;
};

// Built on first use; shared by every thread afterwards.
const InspectorEventTable& inspectorEvents();

}  // namespace velbra::logic::inspector
