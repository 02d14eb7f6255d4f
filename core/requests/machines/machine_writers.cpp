#include "requests/machines/machine_writers.hpp"

#include <nlohmann/json.hpp>

#include "logic/runtime/runtime_codecs.hpp"
#include "requests/codec/result_writers.hpp"

namespace velbra::requests::machines {

using nlohmann::json;

json writeMachineInfo(const records::MachineInfo& info) {
  json out = json::object();
  out["id"] = info.id;
  out["name"] = info.name;
  out["needsRom"] = info.needsRom;
  out["supported"] = info.supported;
  if (info.rom) out["rom"] = writeRomFile(*info.rom);
  out["expansionSlots"] = info.expansionSlots;
  out["z80CardAvailable"] = info.z80CardAvailable;
  out["z80Card"] = info.z80Card;
  out["ramCard128Available"] = info.ramCard128Available;
  out["ramCard128"] = info.ramCard128;
  out["secondFloppy"] = info.secondFloppy;
  return out;
}

json writeRomFile(const records::RomFile& rom) {
  json out = json::object();
  out["fileName"] = rom.fileName;
  out["size"] = rom.size;
  out["label"] = rom.label;
  return out;
}

json writeRomVersion(const records::RomVersion& version) {
  json out = json::object();
  out["fileName"] = version.fileName;
  out["size"] = version.size;
  out["label"] = version.label;
  out["selected"] = version.selected;
  return out;
}

json writeRomSkipped(const records::RomSkipped& skipped) {
  json out = json::object();
  out["fileName"] = skipped.fileName;
  out["reason"] = skipped.reason;
  return out;
}

json writeBootResult(const records::MachinesBootResult& result) {
  json out = json::object();
  out["machine"] = writeMachineInfo(result.machine);
  out["state"] = logic::runtime::writeRuntimeState(result.state);
  return out;
}

json writeSetRomResult(const records::MachinesSetRomResult& result) {
  json out = json::object();
  out["machine"] = writeMachineInfo(result.machine);
  return out;
}

json writeListResult(const records::MachinesListResult& result) {
  json out = json::object();
  out["machines"] = codec::writeArray(result.machines, writeMachineInfo);
  return out;
}

json writeListRomsResult(const records::MachinesListRomsResult& result) {
  json out = json::object();
  out["versions"] = codec::writeArray(result.versions, writeRomVersion);
  return out;
}

json writeSetRomsResult(const records::MachinesSetRomsResult& result) {
  json out = json::object();
  out["added"] = codec::writeArray(result.added, writeMachineInfo);
  out["versions"] = result.versions;
  out["skipped"] = codec::writeArray(result.skipped, writeRomSkipped);
  return out;
}

json writeChangedEvent(const records::MachinesChangedEvent& event) {
  json out = json::object();
  out["machine"] = event.machine;
  return out;
}

}  // namespace velbra::requests::machines
