#pragma once

#include <string>

#include "contracts/system/system_service.hpp"

namespace velbra::logic::system {

class LocalSystemService final : public contracts::system::SystemService {
 public:
  LocalSystemService(std::string appVersion, std::string coreVersion);
  contracts::system::SystemVersion version() override;

 private:
  const contracts::system::SystemVersion version_;
};

}  // namespace velbra::logic::system
