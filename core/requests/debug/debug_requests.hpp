#pragma once
// "debug.status", and the three methods only a debug connection answers.

#include <memory>
#include <optional>

#include "contracts/debug/debug_service.hpp"
#include "contracts/preferences/preference_service.hpp"
#include "infra/debug/debug_host.hpp"
#include "platform/request_router.hpp"

namespace velbra::requests::debug {

void addDebugRequests(platform::RequestRouter& router,
                      std::shared_ptr<contracts::debug::DebugService> service);

// The launch option's port switches the server on at that port whatever the preferences say.
infra::debug::DebugConfig debugConfig(const contracts::preferences::PreferenceService& preferences,
                                      std::optional<std::uint16_t> launchPort);

// The one place that makes the debug server; none exists yet, so starting one fails and is
// reported as "debug.listenFailed".
infra::debug::DebugServerFactory debugServerFactory();

}  // namespace velbra::requests::debug
