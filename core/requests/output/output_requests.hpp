#pragma once
// "output.setVolume", "output.setAudioMode" and "output.screenshot".

#include <memory>

#include "contracts/output/output_service.hpp"
#include "contracts/output/screenshot_service.hpp"
#include "platform/request_router.hpp"

namespace velbra::requests::output {

void addOutputRequests(platform::RequestRouter& router,
                       std::shared_ptr<contracts::output::OutputService> output,
                       std::shared_ptr<contracts::output::ScreenshotService> screenshots);

}  // namespace velbra::requests::output
