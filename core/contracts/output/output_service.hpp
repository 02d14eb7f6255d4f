#pragma once
// Volume, mute and audio mode of the sound output, as the "output." methods change them.

#include <cstdint>
#include <optional>
#include <string>

namespace velbra::contracts::output {

struct OutputSetVolumeParams {
  std::optional<std::int64_t> volume;  // 0..100
  std::optional<bool> muted;
};

struct OutputSetVolumeResult {
  std::int64_t volume = 100;
  bool muted = false;
};

class OutputService {
 public:
  virtual ~OutputService() = default;
  // An unset field keeps its value; a volume outside 0..100 is a SchemaError and changes nothing.
  virtual OutputSetVolumeResult setVolume(const OutputSetVolumeParams& params) = 0;
  virtual OutputSetVolumeResult volume() = 0;
  // "fast" (exactly) drops the sound and silences the device; anything else is "real".
  virtual std::string setAudioMode(const std::string& mode) = 0;
};

}  // namespace velbra::contracts::output
