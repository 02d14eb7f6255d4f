#pragma once
// The four "cartridges." methods: thin adapters from params to one CartridgeService call.

#include <memory>

#include "contracts/cartridges/cartridge_services.hpp"
#include "platform/request_router.hpp"

namespace velbra::requests::cartridges {

void addCartridgeRequests(platform::RequestRouter& router,
                          std::shared_ptr<contracts::cartridges::CartridgeService> service);

}  // namespace velbra::requests::cartridges
