#pragma once
// The versions the core reports about itself.

#include <string>

namespace velbra::contracts::system {

struct SystemVersion {
  std::string appVersion;
  std::string coreVersion;
};

class SystemService {
 public:
  virtual ~SystemService() = default;
  virtual SystemVersion version() = 0;
};

}  // namespace velbra::contracts::system
