#include "requests/output/output_codecs.hpp"

#include <nlohmann/json.hpp>

#include "requests/codec/params_object.hpp"
#include "requests/output/output_record_table.hpp"

namespace velbra::requests::output {

using codec::ParamsObject;
using nlohmann::json;
namespace records = contracts::output;

records::OutputScreenshotParams readScreenshotParams(const json& value, std::string_view path) {
  const ParamsObject params(value, path, {"format", "file"});
  records::OutputScreenshotParams record;
  record.format = params.optionalText("format", {}, {}, {"png", "rgba"});
  record.file = params.optionalText("file", 1, 100);
  return record;
}

std::string readSetAudioModeParams(const json& value, std::string_view path) {
  const ParamsObject params(value, path, {"mode"});
  return params.text("mode", {}, {}, {"real", "fast"});
}

records::OutputSetVolumeParams readSetVolumeParams(const json& value, std::string_view path) {
  const ParamsObject params(value, path, {"volume", "muted"});
  records::OutputSetVolumeParams record;
  record.volume = params.optionalInteger("volume", 0, 100);
  record.muted = params.optionalBoolean("muted");
  return record;
}

void writeScreenshotResult(json& result, const records::OutputScreenshotResult& screenshot) {
  result = outputRecords().screenshot.write(screenshot);
}

void writeSetAudioModeResult(json& result, const std::string& mode) {
  result = outputRecords().setAudioMode.write({mode});
}

void writeSetVolumeResult(json& result, const records::OutputSetVolumeResult& volume) {
  result = outputRecords().setVolume.write(volume);
}

}  // namespace velbra::requests::output
