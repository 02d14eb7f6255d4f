#include "requests/system/system_requests.hpp"

#include <nlohmann/json.hpp>

#include "requests/system/system_record_table.hpp"
#include "shared/schema/schema.hpp"

namespace velbra::requests::system {

nlohmann::json writeVersionResult(const contracts::system::SystemVersion& version) {
  return systemRecords().version.write(version);
}

void addSystemRequests(platform::RequestRouter& router,
                       std::shared_ptr<contracts::system::SystemService> service) {
  router.add("system", "system.version",
             [service](const nlohmann::json& params, const platform::CancellationToken&) {
               shared::schema::requireEmptyObject(params, "params");
               return writeVersionResult(service->version());
             });
}

}  // namespace velbra::requests::system
