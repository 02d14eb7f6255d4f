#pragma once
// The tape's recordings as 16-bit PCM WAV files with the 44-byte header: a new recording of the
// machine (32000 Hz mono), a capture of the live input (96000 Hz stereo), and a recording over
// an existing WAV tape, kept in a ".recording" file beside it until it is complete.
//
// Both size fields of a WAV header are 32-bit, so a recording stops taking samples when its data
// reaches the limit; the file is then complete up to there and the limit callback is told once.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contracts/hardware/tape.hpp"

namespace velbra::infra::media {

// The most sample bytes whose RIFF size (data + 36) still fits 32 bits, in whole frames.
inline constexpr std::uint64_t kWavDataLimit = (0xFFFFFFFFull - 36) & ~std::uint64_t{3};

struct WavLimit {
  std::uint64_t maxDataBytes = kWavDataLimit;
  std::function<void(const std::string& path)> reached;  // may be empty
};

// One WAV file being written: header, samples up to the limit, sizes patched at the end.
class WavWriter {
 public:
  // Creates or truncates the file; "media.saveFailed" when it cannot.
  WavWriter(const std::filesystem::path& file, std::string path, std::uint16_t channels,
            std::uint32_t rate, WavLimit limit);
  // Appends whole frames until the limit; returns the frames taken.
  std::size_t append(const std::int16_t* samples, std::size_t frames);
  // Patches both sizes, flushes and closes; "media.saveFailed" when the stream failed.
  void finish();
  void close();
  bool failed() const { return !out_.good(); }
  std::uint64_t dataBytes() const { return dataBytes_; }
  const std::string& path() const { return path_; }

 private:
  std::ofstream out_;
  std::string path_;
  std::uint16_t channels_;
  WavLimit limit_;
  std::uint64_t dataBytes_ = 0;
  bool full_ = false;
};

// The machine's output line, 32000 mono samples a second.
class WavTapeSink final : public contracts::hardware::TapeSink {
 public:
  WavTapeSink(const std::filesystem::path& file, std::string path, WavLimit limit);
  ~WavTapeSink() override;
  void write(const std::int16_t* samples, std::size_t count) override;
  void finish() override;

 private:
  WavWriter writer_;
  bool stopped_ = false;
};

// The live input, 96000 stereo frames a second.
class WavCaptureSink final : public contracts::hardware::TapeCaptureSink {
 public:
  WavCaptureSink(const std::filesystem::path& file, std::string path, WavLimit limit);
  ~WavCaptureSink() override;
  void write(const std::int16_t* frames, std::size_t count) override;
  void finish() override;

 private:
  WavWriter writer_;
  bool stopped_ = false;
};

// Records over a WAV tape from a position: the old tape up to the position, the new recording
// upsampled to 96000 Hz on both channels, then the rest of the old tape. The tape file is
// replaced only by finish(); a sink destroyed before that leaves it untouched.
class WavOverwriteSink final : public contracts::hardware::TapeSink {
 public:
  WavOverwriteSink(const std::filesystem::path& tapeFile, std::string path,
                   std::unique_ptr<contracts::hardware::TapeSource> source,
                   std::uint64_t keepFrames, WavLimit limit);
  ~WavOverwriteSink() override;
  void write(const std::int16_t* samples, std::size_t count) override;
  void finish() override;

 private:
  void copyFromSource(std::uint64_t frames, bool padWithSilence);
  void discard() noexcept;

  std::filesystem::path tapeFile_;
  std::filesystem::path temporary_;
  std::unique_ptr<contracts::hardware::TapeSource> source_;
  std::uint64_t keepFrames_;
  std::unique_ptr<WavWriter> writer_;
  std::uint64_t recordedFrames_ = 0;
  double previous_ = 0;
  bool hasPrevious_ = false;
  bool stopped_ = false;
  std::vector<std::int16_t> block_;      // the old tape's frames being copied
  std::vector<std::int16_t> upsampled_;  // the machine's samples as frames, reused
};

}  // namespace velbra::infra::media
