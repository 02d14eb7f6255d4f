#pragma once
// "debug.status", and the three methods only a debug connection answers.

#include <memory>
#include <optional>
#include <vector>

#include "contracts/debug/debug_service.hpp"
#include "contracts/preferences/preference_service.hpp"
#include "infra/debug/debug_host.hpp"
#include "infra/debug_server/http_handler.hpp"
#include "platform/request_router.hpp"

namespace velbra::requests::debug {

void addDebugRequests(platform::RequestRouter& router,
                      std::shared_ptr<contracts::debug::DebugService> service);

// The launch option's port switches the server on at that port whatever the preferences say.
infra::debug::DebugConfig debugConfig(const contracts::preferences::PreferenceService& preferences,
                                      std::optional<std::uint16_t> launchPort);

// The one place that makes the debug server. Each route adds a plain HTTP endpoint (such as
// "/mcp") beside the WebSocket; every server the host makes builds its own handlers.
infra::debug::DebugServerFactory debugServerFactory(std::vector<infra::debug::HttpRoute> routes = {});

}  // namespace velbra::requests::debug
