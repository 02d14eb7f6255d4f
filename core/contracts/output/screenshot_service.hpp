#pragma once
// The last finished picture as a PNG file image or as raw RGBA bytes, optionally saved under a
// file name in the debug output folder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velbra::contracts::output {

struct Screenshot {
  std::string format;  // "png" or "rgba", as asked
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t byteLength = 0;    // of the encoded image, also when it went to a file
  std::vector<std::uint8_t> data;  // the encoded image; empty once written to a file
  std::string file;  // absolute path of the written file in UTF-8; empty when none was asked for
};

class ScreenshotService {
 public:
  virtual ~ScreenshotService() = default;
  // SchemaError for a format other than "png" or "rgba"; CoreError "output.invalidFileName",
  // "output.noPicture" or "output.fileFailed".
  virtual Screenshot capture(const std::string& format, const std::optional<std::string>& file) = 0;
};

}  // namespace velbra::contracts::output
