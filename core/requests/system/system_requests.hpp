#pragma once
// "system.version".

#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "contracts/system/system_service.hpp"
#include "platform/request_router.hpp"

namespace velbra::requests::system {

// {"appVersion", "coreVersion"}.
nlohmann::json writeVersionResult(const contracts::system::SystemVersion& version);

void addSystemRequests(platform::RequestRouter& router,
                       std::shared_ptr<contracts::system::SystemService> service);

}  // namespace velbra::requests::system
