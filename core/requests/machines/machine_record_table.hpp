#pragma once
// The machines module's reply records, each described once: the writers write from these and
// the module's API description takes their schemas from them.

#include "contracts/machines/machine_records.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::requests::machines {

namespace records = contracts::machines;

struct MachineRecordTable : shared::schema::RecordTable {
  MachineRecordTable();

  // Named schemas of the document.
  Of<records::RomFile> romFile;
  Of<records::RomVersion> romVersion;
  Of<records::RomSkipped> romSkipped;
  Of<records::MachineInfo> machineInfo;

  // Method results (the event payload is the logic's own).
  Of<records::MachinesBootResult> boot;
  Of<records::MachinesSetRomResult> setRom;
  Of<records::MachinesListResult> list;
  Of<records::MachinesListRomsResult> listRoms;
  Of<records::MachinesSetRomsResult> setRoms;
};

// Built on first use; shared by every thread afterwards.
const MachineRecordTable& machineRecords();

}  // namespace velbra::requests::machines
