#pragma once
// The six "mappers." methods over the plug-in registry.

#include <memory>

#include "contracts/mappers/mapper_service.hpp"
#include "platform/request_router.hpp"

namespace velbra::requests::mappers {

void addMapperRequests(platform::RequestRouter& router,
                       std::shared_ptr<contracts::mappers::MapperService> service);

}  // namespace velbra::requests::mappers
