#pragma once
// Tape files on the host's disk: sound files decoded through FFmpeg, recordings written as WAV.
// Holds no mutable state; any thread may call it.

#include <cstdint>
#include <memory>

#include "contracts/media/tape_store.hpp"
#include "infra/media/wav_tape_sinks.hpp"
#include "platform/error_log.hpp"
#include "platform/events.hpp"

namespace velbra::infra::media {

class DiskTapeStore final : public contracts::media::TapeStore {
 public:
  // A recording that reaches the WAV size limit keeps what it has, is logged, and publishes
  // "media.tapeRecordingFull" {fileName, message}.
  explicit DiskTapeStore(std::shared_ptr<platform::ErrorLog> log,
                         std::shared_ptr<platform::EventSink> events = nullptr,
                         std::uint64_t wavDataLimit = kWavDataLimit);

  std::unique_ptr<contracts::hardware::TapeSource> open(const std::string& path) override;
  std::unique_ptr<contracts::hardware::TapeSink> createRecording(const std::string& path) override;
  std::unique_ptr<contracts::hardware::TapeCaptureSink> createCapture(
      const std::string& path) override;
  std::unique_ptr<contracts::hardware::TapeSink> recordOver(const std::string& path,
                                                            double seconds) override;

 private:
  WavLimit limit() const;

  std::shared_ptr<platform::ErrorLog> log_;
  std::shared_ptr<platform::EventSink> events_;
  std::uint64_t wavDataLimit_;
};

}  // namespace velbra::infra::media
