#pragma once
// The machines module's event payload, described once: the machine manager publishes it from
// here, and the API description takes its schema too.

#include "contracts/machines/machine_records.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::logic::machines {

struct MachineEventTable : shared::schema::RecordTable {
  MachineEventTable();

  Of<contracts::machines::MachinesChangedEvent> changed;
};

// Built on first use; shared by every thread afterwards.
const MachineEventTable& machineEvents();

}  // namespace velbra::logic::machines
