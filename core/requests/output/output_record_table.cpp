#include "requests/output/output_record_table.hpp"

namespace velbra::requests::output {

namespace r = contracts::output;

OutputRecordTable::OutputRecordTable() {
  using namespace shared::schema;
  screenshot.field("format", &r::OutputScreenshotResult::format, oneOf({"png", "rgba"}))
      .field("width", &r::OutputScreenshotResult::width, atLeast(1))
      .field("height", &r::OutputScreenshotResult::height, atLeast(1))
      .field("byteLength", &r::OutputScreenshotResult::byteLength, atLeast(0))
      .field("file", &r::OutputScreenshotResult::file, string(), "写出的文件的完整路径")
      // The bytes go out as a JSON binary value, sent by the debug server after the text.
      .custom(opt("data", binary(), "图像的字节"),
              [](const r::OutputScreenshotResult& result, nlohmann::json& out) {
                if (result.data) out["data"] = nlohmann::json::binary(*result.data);
              });

  setVolume.field("volume", &r::OutputSetVolumeResult::volume, integer(0, 100))
      .field("muted", &r::OutputSetVolumeResult::muted, boolean());

  setAudioMode.field("mode", &AudioModeResult::mode, oneOf({"real", "fast"}));
}

const OutputRecordTable& outputRecords() {
  static const OutputRecordTable table;
  return table;
}

}  // namespace velbra::requests::output
