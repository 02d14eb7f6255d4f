#pragma once
// "preferences.list", "preferences.set" and "preferences.reset".

#include <memory>

#include "contracts/preferences/preference_service.hpp"
#include "platform/request_router.hpp"

namespace velbra::requests::preferences {

void addPreferencesRequests(platform::RequestRouter& router,
                            std::shared_ptr<contracts::preferences::PreferenceService> service);

}  // namespace velbra::requests::preferences
