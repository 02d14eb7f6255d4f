#pragma once
// The tape deck's faces and the media seams behind it.
//
// Time inside the deck is counted in ticks of 1/768000 s: eight ticks per frame of the tape
// signal, which sources deliver at 96000 stereo frames per second (left the audible sound,
// right the data signal).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velbra::contracts::hardware {

inline constexpr std::uint32_t kTapeTicksPerSecond = 768000;
inline constexpr std::uint32_t kTapeFramesPerSecond = 96000;
inline constexpr std::uint32_t kTapeRecordRate = 32000;

class TapeSource {
 public:
  virtual ~TapeSource() = default;
  // Interleaved stereo frames; 0 only when a file has ended.
  virtual std::size_t read(std::int16_t* frames, std::size_t maxFrames) = 0;
  virtual void rewind() = 0;
  virtual void seek(std::uint64_t frame) = 0;
  // Seconds; 0 for a source without a fixed length.
  virtual double duration() const = 0;
  virtual bool isStereo() const = 0;
};

// Mono samples at 32000 per second: a WAV writer or a playback device.
class TapeSink {
 public:
  virtual ~TapeSink() = default;
  virtual void write(const std::int16_t* samples, std::size_t count) = 0;
  virtual void finish() = 0;
};

// The raw live input, stereo at 96000 frames per second.
class TapeCaptureSink {
 public:
  virtual ~TapeCaptureSink() = default;
  virtual void write(const std::int16_t* frames, std::size_t count) = 0;
  virtual void finish() = 0;
};

using TapeSourceFactory = std::function<std::unique_ptr<TapeSource>()>;
using TapeSinkFactory = std::function<std::unique_ptr<TapeSink>()>;

struct ComparatorSettings {
  std::int16_t low = -3072;
  std::int16_t high = 3072;
  std::uint8_t invert = 0;
  std::uint16_t releaseMs = 0;  // 0: adaptive levelling off
  bool operator==(const ComparatorSettings&) const = default;
};

enum TapeMode : std::uint8_t { kTapeStopped = 0, kTapePlaying = 1, kTapeRecording = 2 };

// The transport, as the media service drives it.
class TapeControl {
 public:
  virtual ~TapeControl() = default;
  virtual bool isLoaded() const = 0;
  virtual bool isConnected() const = 0;
  virtual std::string tapeName() const = 0;
  virtual std::uint8_t mode() = 0;
  virtual double position() = 0;
  virtual double duration() const = 0;
  virtual bool isStereo() const = 0;
  virtual void load(std::unique_ptr<TapeSource> source, std::string name) = 0;
  virtual void play() = 0;
  virtual void seek(double seconds) = 0;
  virtual void record(std::unique_ptr<TapeSink> sink, std::string name, double startSeconds) = 0;
  virtual void stop() = 0;
  virtual void eject() = 0;
};

// The machine side: the data line in, the output line out.
class TapeLine {
 public:
  using EdgeListener = std::function<void(bool level, std::uint64_t ticksSinceLastEdge)>;
  virtual ~TapeLine() = default;
  virtual bool readLevel() = 0;
  virtual void writeLevel(bool level) = 0;
  virtual void setComparator(const ComparatorSettings& settings) = 0;
  virtual void setEdgeListener(EdgeListener listener) = 0;
};

// Real sound devices that can replace the tape.
class TapeLiveControl {
 public:
  virtual ~TapeLiveControl() = default;
  virtual void setLiveInput(TapeSourceFactory factory, std::string name) = 0;
  virtual void setLiveOutput(TapeSinkFactory factory) = 0;
  virtual void stopTransport() = 0;
  virtual bool startCapture(std::unique_ptr<TapeCaptureSink> sink) = 0;
  virtual void stopCapture() = 0;
  virtual bool isCapturing() const = 0;
  virtual double capturedSeconds() const = 0;
  virtual bool hasLiveInput() const = 0;
  virtual bool isLiveInputActive() const = 0;
  virtual bool hasLiveOutput() const = 0;
  virtual bool isLiveOutputActive() const = 0;
};

}  // namespace velbra::contracts::hardware
