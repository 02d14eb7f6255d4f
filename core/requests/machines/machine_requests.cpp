#include "requests/machines/machine_requests.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "requests/codec/service_methods.hpp"
#include "requests/machines/machine_readers.hpp"
#include "requests/machines/machine_writers.hpp"
#include "requests/media/media_readers.hpp"
#include "shared/schema/schema.hpp"

namespace velbra::requests::machines {

using contracts::machines::MachineService;
using nlohmann::json;

void addMachineRequests(platform::RequestRouter& router, std::shared_ptr<MachineService> service) {
  const codec::AddServiceMethod add(router, "machines", service);
  add("machines.list", [](MachineService& machines, const json& params) {
    shared::schema::requireEmptyObject(params, "params");
    return writeListResult(machines.list());
  });
  add("machines.setRom", [](MachineService& machines, const json& params) {
    return writeSetRomResult(machines.setRom(readSetRomParams(params, "params")));
  });
  add("machines.setRoms", [](MachineService& machines, const json& params) {
    return writeSetRomsResult(machines.setRoms({media::readTapeLoadParams(params, "params")}));
  });
  add("machines.listRoms", [](MachineService& machines, const json& params) {
    return writeListRomsResult(machines.listRoms(readListRomsParams(params, "params")));
  });
  add("machines.selectRom", [](MachineService& machines, const json& params) {
    return writeSetRomResult(machines.selectRom(readSelectRomParams(params, "params")));
  });
  add("machines.removeRom", [](MachineService& machines, const json& params) {
    return writeSetRomResult(machines.removeRom(readListRomsParams(params, "params")));
  });
  add("machines.boot", [](MachineService& machines, const json& params) {
    return writeBootResult(machines.boot(readBootParams(params, "params")));
  });
  add("machines.bootWithRom", [](MachineService& machines, const json& params) {
    return writeBootResult(machines.bootWithRom(readBootWithRomParams(params, "params")));
  });
  add("machines.setCard", [](MachineService& machines, const json& params) {
    return writeSetRomResult(machines.setCard(readSetCardParams(params, "params")));
  });
}

}  // namespace velbra::requests::machines
