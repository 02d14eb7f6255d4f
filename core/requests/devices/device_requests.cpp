#include "requests/devices/device_requests.hpp"

#include <nlohmann/json.hpp>

#include "requests/devices/device_codecs.hpp"
#include "shared/schema/schema.hpp"

namespace velbra::requests::devices {

using nlohmann::json;

void addDevicesRequests(platform::RequestRouter& router,
                        std::shared_ptr<contracts::devices::DeviceService> service) {
  using Token = platform::CancellationToken;
  router.add("devices", "devices.getAttachments", [service](const json& params, const Token&) {
    shared::schema::requireEmptyObject(params, "params");
    return writeGetAttachmentsResult({service->getAttachments()});
  });
  router.add("devices", "devices.setAttachment", [service](const json& params, const Token&) {
    const auto read = readSetAttachmentParams(params, "params");
    return writeGetAttachmentsResult({service->setAttachment(read.tape)});
  });
  router.add("devices", "devices.list", [service](const json& params, const Token&) {
    const auto read = readListParams(params, "params");
    return writeListResult({service->list(read.kind)});
  });
}

}  // namespace velbra::requests::devices
