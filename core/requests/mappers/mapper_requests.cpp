#include "requests/mappers/mapper_requests.hpp"

#include <nlohmann/json.hpp>

#include "requests/mappers/mapper_codecs.hpp"
#include "requests/media/media_readers.hpp"
#include "shared/schema/schema.hpp"

namespace velbra::requests::mappers {
namespace records = contracts::mappers;
using nlohmann::json;

void addMapperRequests(platform::RequestRouter& router,
                       std::shared_ptr<records::MapperService> service) {
  using Token = platform::CancellationToken;
  router.add("mappers", "mappers.list", [service](const json& params, const Token&) {
    shared::schema::requireEmptyObject(params, "params");
    return writeListResult({service->list()});
  });
  router.add("mappers", "mappers.info", [service](const json& params, const Token&) {
    return writeInfoResult({service->info(readInfoParams(params, "params"))});
  });
  router.add("mappers", "mappers.install", [service](const json& params, const Token&) {
    return writeInstallResult({service->install(media::readTapeLoadParams(params, "params"))});
  });
  router.add("mappers", "mappers.uninstall", [service](const json& params, const Token&) {
    service->uninstall(readInfoParams(params, "params"));
    return shared::schema::writeEmptyObject();
  });
  router.add("mappers", "mappers.setEnabled", [service](const json& params, const Token&) {
    const auto request = readSetEnabledParams(params, "params");
    return writeInstallResult({service->setEnabled(request.id, request.enabled)});
  });
  router.add("mappers", "mappers.reload", [service](const json& params, const Token&) {
    shared::schema::requireEmptyObject(params, "params");
    return writeListResult({service->reload()});
  });
}

}  // namespace velbra::requests::mappers
