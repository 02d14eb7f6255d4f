#include "requests/output/output_requests.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "requests/output/output_codecs.hpp"

namespace velbra::requests::output {

using namespace contracts::output;
using nlohmann::json;
using Token = platform::CancellationToken;

namespace {
constexpr const char* kPath = "params";
constexpr const char* kModule = "output";
}  // namespace

void addOutputRequests(platform::RequestRouter& router, std::shared_ptr<OutputService> output,
                       std::shared_ptr<ScreenshotService> screenshots) {
  router.add(kModule, "output.setVolume", [output](const json& params, const Token&) {
    json result;
    writeSetVolumeResult(result, output->setVolume(readSetVolumeParams(params, kPath)));
    return result;
  });
  router.add(kModule, "output.setAudioMode", [output](const json& params, const Token&) {
    json result;
    writeSetAudioModeResult(result, output->setAudioMode(readSetAudioModeParams(params, kPath)));
    return result;
  });
  router.add(kModule, "output.screenshot", [screenshots](const json& params, const Token&) {
    const OutputScreenshotParams read = readScreenshotParams(params, kPath);
    Screenshot shot = screenshots->capture(read.format.value_or("png"), read.file);
    OutputScreenshotResult record;
    record.format = shot.format;
    record.width = shot.width;
    record.height = shot.height;
    record.byteLength = static_cast<std::int64_t>(shot.byteLength);
    if (read.file) record.file = shot.file;
    json result;
    writeScreenshotResult(result, record);
    // The picture is moved, not copied, into the binary value the debug server sends as a frame.
    if (!read.file) result["data"] = json::binary(std::move(shot.data));
    return result;
  });
}

}  // namespace velbra::requests::output
