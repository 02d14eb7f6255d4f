#pragma once
// "devices.getAttachments", "devices.setAttachment" and "devices.list".

#include <memory>

#include "contracts/devices/device_service.hpp"
#include "platform/request_router.hpp"

namespace velbra::requests::devices {

void addDevicesRequests(platform::RequestRouter& router,
                        std::shared_ptr<contracts::devices::DeviceService> service);

}  // namespace velbra::requests::devices
