#pragma once
// The nine machines methods: each reads its params, calls the MachineService operation of the
// same name and writes the result.

#include <memory>

#include "contracts/machines/machine_service.hpp"
#include "platform/request_router.hpp"

namespace velbra::requests::machines {

void addMachineRequests(platform::RequestRouter& router,
                        std::shared_ptr<contracts::machines::MachineService> service);

}  // namespace velbra::requests::machines
