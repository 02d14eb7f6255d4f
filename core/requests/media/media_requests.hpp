#pragma once
// The eighteen "media." methods over the media service.

#include <memory>

#include "contracts/media/media_service.hpp"
#include "platform/request_router.hpp"

namespace velbra::requests::media {

void addMediaRequests(platform::RequestRouter& router,
                      std::shared_ptr<contracts::media::MediaService> service);

}  // namespace velbra::requests::media
