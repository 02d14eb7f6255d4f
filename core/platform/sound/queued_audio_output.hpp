#pragma once
// Everything of a sound output except the device: the 8192-sample queue, its playback stream,
// the counters, the buffer presets, suspension and running. A device back end owns one and
// calls stream().render from its callback; tests drive render themselves.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/audio_output.hpp"
#include "platform/sound/playback_stream.hpp"
#include "platform/sound/sample_ring.hpp"

namespace velbra::platform {

struct BufferPreset {
  std::uint64_t targetFill;
  std::uint64_t startFill;
  // What a producer writing less than a frame at a time saves of the ring's swing goes to
  // latency at this share (PlaybackStream::fillForBatch): all of it at the low preset, half at
  // the standard one (the rest widens the margin for a late simulation thread), none at the
  // stable one.
  double batchShare;
};

// Presets 0, 1 and 2; any other value is preset 1.
BufferPreset bufferPresetFills(std::uint8_t preset) noexcept;

inline constexpr std::size_t kSoundQueueSize = 8192;

class QueuedAudioOutput final : public AudioOutput {
 public:
  explicit QueuedAudioOutput(std::uint32_t sampleRate);

  std::uint32_t sampleRate() const override { return sampleRate_; }
  bool isAvailable() const override { return true; }
  std::size_t write(std::span<const float> samples) override;
  std::uint64_t queued() const override { return ring_.fill(); }
  void setVolume(std::uint32_t volume, bool muted) override;
  void setRunning(bool running) override;
  void setSuspended(bool suspended) override;
  void clear() override { stream_.requestReset(); }
  void setBufferPreset(std::uint8_t preset) override;
  AudioOutputStats stats() const override;
  std::size_t holes(std::uint64_t from, std::span<AudioHole> out) const override {
    return stream_.holes(from, out);
  }

  PlaybackStream& stream() noexcept { return stream_; }
  const PlaybackStream& stream() const noexcept { return stream_; }

  // The producer's running total of samples taken.
  std::uint64_t writeTotal() const noexcept { return ring_.writeTotal(); }
  // Only while no device renders (between closing one device and starting the next): drops the
  // oldest samples until at most `fill` are queued, so the time without a device adds no latency.
  void dropDownTo(std::uint64_t fill) noexcept { ring_.dropDownTo(fill); }

 private:
  const std::uint32_t sampleRate_;
  SampleRing ring_;
  PlaybackStream stream_;
  std::atomic<std::uint64_t> offered_{0};
  std::atomic<std::uint64_t> dropped_{0};
  // setRunning comes from the simulation thread and setSuspended from a request worker; the
  // lock keeps the pair and the stream's running flag consistent (never taken by the device).
  std::mutex controlLock_;
  std::atomic<bool> suspended_{false};
  bool running_ = false;
};

}  // namespace velbra::platform
