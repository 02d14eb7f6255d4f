// The description of "system.version".

#include "requests/api/api_catalog.hpp"

namespace velbra::requests::api {

ModuleDescription describeSystem() {
  ModuleDescription module{"system", {}, {}, {}};
  module.methods = {
      {"system.version",
       "取得程序与核心的版本",
       {},
       object({req("appVersion", string()), req("coreVersion", string())}),
       {"core.invalidParams"}},
  };
  return module;
}

}  // namespace velbra::requests::api
