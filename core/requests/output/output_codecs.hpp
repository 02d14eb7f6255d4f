#pragma once
// Readers of the "output." methods' parameters and writers of their results. Stateless; the
// readers fail only with SchemaError naming the offending path.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "contracts/output/output_requests.hpp"
#include "contracts/output/output_service.hpp"

namespace velbra::requests::output {

// Only the name's length is checked here; its characters and suffix are the service's.
contracts::output::OutputScreenshotParams readScreenshotParams(const nlohmann::json& params,
                                                               std::string_view path);
// The mode, the only field of the parameters.
std::string readSetAudioModeParams(const nlohmann::json& params, std::string_view path);
contracts::output::OutputSetVolumeParams readSetVolumeParams(const nlohmann::json& params,
                                                             std::string_view path);

void writeScreenshotResult(nlohmann::json& result,
                           const contracts::output::OutputScreenshotResult& screenshot);
void writeSetAudioModeResult(nlohmann::json& result, const std::string& mode);
void writeSetVolumeResult(nlohmann::json& result,
                          const contracts::output::OutputSetVolumeResult& volume);

}  // namespace velbra::requests::output
