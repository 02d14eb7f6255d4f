#pragma once
// The thirteen "runtime." methods: thin adapters from params to one RuntimeService call and
// back to a result object.

#include <memory>

#include "contracts/runtime/runtime_service.hpp"
#include "platform/request_router.hpp"

namespace velbra::requests::runtime {

void addRuntimeRequests(platform::RequestRouter& router,
                        std::shared_ptr<contracts::runtime::RuntimeService> runtime);

}  // namespace velbra::requests::runtime
