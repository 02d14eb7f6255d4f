#pragma once
// Writers of the machines results and of the machines.changed payload. An unset rom is left
// out, never written as null; arrays are always present, empty or not.

#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "contracts/machines/machine_records.hpp"

namespace velbra::requests::machines {

namespace records = contracts::machines;

nlohmann::json writeMachineInfo(const records::MachineInfo& info);
nlohmann::json writeRomFile(const records::RomFile& rom);
nlohmann::json writeRomVersion(const records::RomVersion& version);
nlohmann::json writeRomSkipped(const records::RomSkipped& skipped);

// machines.boot and machines.bootWithRom.
nlohmann::json writeBootResult(const records::MachinesBootResult& result);
// machines.setRom, selectRom, removeRom and setCard.
nlohmann::json writeSetRomResult(const records::MachinesSetRomResult& result);
nlohmann::json writeListResult(const records::MachinesListResult& result);
nlohmann::json writeListRomsResult(const records::MachinesListRomsResult& result);
nlohmann::json writeSetRomsResult(const records::MachinesSetRomsResult& result);
nlohmann::json writeChangedEvent(const records::MachinesChangedEvent& event);

}  // namespace velbra::requests::machines
