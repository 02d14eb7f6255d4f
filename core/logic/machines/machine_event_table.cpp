#include "logic/machines/machine_event_table.hpp"

namespace velbra::logic::machines {

namespace r = contracts::machines;

MachineEventTable::MachineEventTable() {
  using namespace shared::schema;
  changed.field("machine", &r::MachinesChangedEvent::machine, string());
}

const MachineEventTable& machineEvents() {
  static const MachineEventTable table;
  return table;
}

}  // namespace velbra::logic::machines
