#pragma once
// The 31 "inspector." methods: each reads its params, calls one InspectorService operation and
// writes the result. All are meant for debug clients and the MCP tools, not for the window.

#include <memory>

#include "contracts/inspector/inspector_service.hpp"
#include "platform/request_router.hpp"

namespace velbra::requests::inspector {

void addInspectorRequests(platform::RequestRouter& router,
                          std::shared_ptr<contracts::inspector::InspectorService> inspector);

}  // namespace velbra::requests::inspector
