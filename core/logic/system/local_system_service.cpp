#include "logic/system/local_system_service.hpp"

#include <utility>

namespace velbra::logic::system {

LocalSystemService::LocalSystemService(std::string appVersion, std::string coreVersion)
    : version_{std::move(appVersion), std::move(coreVersion)} {}

contracts::system::SystemVersion LocalSystemService::version() {
  return version_;
}

}  // namespace velbra::logic::system
