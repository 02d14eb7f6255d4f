#include "logic/inspector/inspector_event_table.hpp"

namespace velbra::logic::inspector {

namespace r = contracts::inspector;

InspectorEventTable::InspectorEventTable() {
  using namespace shared::schema;
  stateChanged.field("path", &r::InspectorStateChangedEvent::path, string())
      .field("oldValue", &r::InspectorStateChangedEvent::oldValue, integer())
      .field("newValue", &r::InspectorStateChangedEvent::newValue, integer())
      .field("cycles", &r::InspectorStateChangedEvent::cycles, atLeast(0));
}

const InspectorEventTable& inspectorEvents() {
  static const InspectorEventTable table;
  return table;
}

}  // namespace velbra::logic::inspector
