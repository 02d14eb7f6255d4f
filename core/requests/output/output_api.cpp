// The descriptions of the three "output." methods.

#include "requests/api/api_catalog.hpp"
#include "requests/output/output_record_table.hpp"

namespace velbra::requests::api {

ModuleDescription describeOutput() {
  ModuleDescription module{"output", {}, {}, {}};
  const output::OutputRecordTable& t = output::outputRecords();
  module.methods = {
      {"output.setAudioMode",
       "设定声音模式",
       {req("mode", oneOf({"real", "fast"}), "real 或 fast")},
       t.setAudioMode.schema(),
       {}},
      {"output.setVolume",
       "设定音量与静音",
       {opt("volume", integer(0, 100), "音量"), opt("muted", boolean(), "静音")},
       t.setVolume.schema(),
       {}},
      {"output.screenshot",
       "截取最后一帧画面（不给 file 时 data 经二进制帧送出）",
       {opt("format", oneOf({"png", "rgba"}), "图像格式，默认 png"),
        opt("file", string(1, 100), "存进调试输出目录的文件名")},
       t.screenshot.schema(),
       {"output.noPicture", "output.invalidFileName", "output.fileFailed"},
       Audience::debugOnly},
  };
  return module;
}

}  // namespace velbra::requests::api
