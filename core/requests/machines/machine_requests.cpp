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
  const codec::ServiceMethods<MachineService> methods(router, "machines", service);
  methods.add("machines.list", [](MachineService& machines, const json& params) {
    shared::schema::requireEmptyObject(params, "params");
    return writeListResult(machines.list());
  });
  methods.add("machines.setRom", [](MachineService& machines, const json& params) {
    return writeSetRomResult(machines.setRom(readSetRomParams(params, "params")));
  });
  methods.add("machines.setRoms", [](MachineService& machines, const json& params) {
    return writeSetRomsResult(machines.setRoms({media::readTapeLoadParams(params, "params")}));
  });
  methods.add("machines.listRoms", [](MachineService& machines, const json& params) {
    return writeListRomsResult(machines.listRoms(readListRomsParams(params, "params")));
  });
  methods.add("machines.selectRom", [](MachineService& machines, const json& params) {
    return writeSetRomResult(machines.selectRom(readSelectRomParams(params, "params")));
  });
  methods.add("machines.removeRom", [](MachineService& machines, const json& params) {
    return writeSetRomResult(machines.removeRom(readListRomsParams(params, "params")));
  });
  methods.add("machines.boot", [](MachineService& machines, const json& params) {
    return writeBootResult(machines.boot(readBootParams(params, "params")));
  });
  methods.add("machines.bootWithRom", [](MachineService& machines, const json& params) {
    return writeBootResult(machines.bootWithRom(readBootWithRomParams(params, "params")));
  });
  methods.add("machines.setCard", [](MachineService& machines, const json& params) {
    return writeSetRomResult(machines.setCard(readSetCardParams(params, "params")));
  });
}

}  // namespace velbra::requests::machines
