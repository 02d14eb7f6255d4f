#pragma once
// The records of the "output." methods besides the volume ones (output_service.hpp): the
// screenshot's parameters and result, and the audio mode.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velbra::contracts::output {

struct OutputScreenshotParams {
  std::optional<std::string> format;  // "png" or "rgba"; unset means "png"
  std::optional<std::string> file;    // 1 to 100 characters; unset returns the picture as data
};

struct OutputSetAudioModeParams {
  std::string mode;  // "real" or "fast"
};

struct OutputSetAudioModeResult {
  std::string mode;
};

struct OutputScreenshotResult {
  std::string format;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t byteLength = 0;
  std::optional<std::string> file;                // the full path of the saved file
  std::optional<std::vector<std::uint8_t>> data;  // the image bytes, written as a JSON binary
};

}  // namespace velbra::contracts::output
