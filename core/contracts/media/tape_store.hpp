#pragma once
// The media service's access to tape files: any common sound file opened as a tape source,
// recordings written as 16-bit PCM WAV. Paths are UTF-8 text; failures are CoreErrors with
// "media." codes naming the path.

#include <memory>
#include <string>

#include "contracts/hardware/tape.hpp"

namespace velbra::contracts::media {

class TapeStore {
 public:
  virtual ~TapeStore() = default;
  // Decoded to 96000 stereo frames a second; a mono file gives two equal channels.
  virtual std::unique_ptr<hardware::TapeSource> open(const std::string& path) = 0;
  // A new 32000 Hz mono WAV file. The name must end in ".wav"; an existing file is replaced
  // only when it is a WAV file (or empty).
  virtual std::unique_ptr<hardware::TapeSink> createRecording(const std::string& path) = 0;
  // The live input as a new 96000 Hz stereo WAV file, with the same rules.
  virtual std::unique_ptr<hardware::TapeCaptureSink> createCapture(const std::string& path) = 0;
  // Records over the WAV tape at the path from `seconds` on; what lies before and after the new
  // part is kept. The file is replaced only when the sink finishes.
  virtual std::unique_ptr<hardware::TapeSink> recordOver(const std::string& path,
                                                         double seconds) = 0;
};

}  // namespace velbra::contracts::media
