#include "requests/machines/machine_writers.hpp"

#include <nlohmann/json.hpp>

#include "logic/machines/machine_event_table.hpp"
#include "requests/machines/machine_record_table.hpp"

namespace velbra::requests::machines {

using nlohmann::json;

json writeMachineInfo(const records::MachineInfo& info) {
  return machineRecords().machineInfo.write(info);
}

json writeRomFile(const records::RomFile& rom) {
  return machineRecords().romFile.write(rom);
}

json writeRomVersion(const records::RomVersion& version) {
  return machineRecords().romVersion.write(version);
}

json writeRomSkipped(const records::RomSkipped& skipped) {
  return machineRecords().romSkipped.write(skipped);
}

json writeBootResult(const records::MachinesBootResult& result) {
  return machineRecords().boot.write(result);
}

json writeSetRomResult(const records::MachinesSetRomResult& result) {
  return machineRecords().setRom.write(result);
}

json writeListResult(const records::MachinesListResult& result) {
  return machineRecords().list.write(result);
}

json writeListRomsResult(const records::MachinesListRomsResult& result) {
  return machineRecords().listRoms.write(result);
}

json writeSetRomsResult(const records::MachinesSetRomsResult& result) {
  return machineRecords().setRoms.write(result);
}

json writeChangedEvent(const records::MachinesChangedEvent& event) {
  return logic::machines::machineEvents().changed.write(event);
}

}  // namespace velbra::requests::machines
