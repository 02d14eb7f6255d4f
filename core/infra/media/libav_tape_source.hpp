#pragma once
// A sound file played as a tape: decoded with FFmpeg and resampled to 96000 stereo frames a
// second. The decoder opens on the first read and closes again on rewind or seek, so a loaded
// but idle tape holds no decoder. FFmpeg itself stays inside the .cpp.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "contracts/hardware/tape.hpp"
#include "platform/error_log.hpp"

namespace velbra::infra::media {

// Raised only by the decoding code; it never leaves the tape store.
class DecodeFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TapeFileFacts {
  double duration = 0.0;  // seconds, 0 when the container does not say
  bool stereo = false;    // more than one channel
};

// Opens the file once to read its facts. Throws DecodeFailure.
TapeFileFacts probeTapeFile(const std::string& path);

class LibavTapeSource final : public contracts::hardware::TapeSource {
 public:
  LibavTapeSource(std::string path, TapeFileFacts facts, std::shared_ptr<platform::ErrorLog> log);
  ~LibavTapeSource() override;
  LibavTapeSource(const LibavTapeSource&) = delete;
  LibavTapeSource& operator=(const LibavTapeSource&) = delete;

  std::size_t read(std::int16_t* frames, std::size_t maxFrames) override;
  void rewind() override;
  void seek(std::uint64_t frame) override;
  double duration() const override { return facts_.duration; }
  bool isStereo() const override { return facts_.stereo; }

  struct Decoder;

 private:
  bool refill();
  void positionDecoder();
  bool decodeStep();
  void convert(bool draining);
  void convertPending();
  bool place();
  void fail(const DecodeFailure& failure);

  std::string path_;
  TapeFileFacts facts_;
  std::shared_ptr<platform::ErrorLog> log_;
  std::unique_ptr<Decoder> decoder_;
  std::vector<std::int16_t> buffer_;  // two samples a frame
  std::size_t readFrame_ = 0;
  bool ended_ = false;
  bool seekPending_ = false;
  std::uint64_t seekTarget_ = 0;
  std::uint64_t framesToSkip_ = 0;
};

}  // namespace velbra::infra::media
