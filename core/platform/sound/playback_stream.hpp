#pragma once
// The device-side reader of a sound output's ring. The producer writes at its own nominal rate
// on its own clock; the stream resamples by a factor kept within 1 +/- the largest deviation so
// that the queue stays near its target fill, waits for a start fill before it plays, fades out
// when the ring runs dry and applies the volume with a short ramp.
//
// The fills count everything queued ahead of the listener: the ring and the device's lead, the
// sound the device side holds once a call has handed it over (a sound server's buffer). With a
// lead the ring itself is held at the target less the lead, so the key-to-sound time is the
// target whatever part of it the server keeps; the ring keeps at least kMinRingFill.
//
// render runs on the device thread only. Volume, mute, running, the fills and the reset request
// are single words written by control threads and read by render once per call or per sample.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/audio_output.hpp"
#include "platform/sound/sample_ring.hpp"

namespace velbra::platform {

struct PlaybackStreamSettings {
  std::uint32_t sampleRate = 48000;
  std::uint64_t targetFill = 1600;
  std::uint64_t startFill = 1200;
  double maxDeviation = 0.005;
  double rampSeconds = 0.01;
};

class PlaybackStream {
 public:
  PlaybackStream(SampleRing& ring, const PlaybackStreamSettings& settings);

  PlaybackStream(const PlaybackStream&) = delete;
  PlaybackStream& operator=(const PlaybackStream&) = delete;

  // Device thread: fills out[0..count) with mono samples.
  void render(float* out, std::size_t count) noexcept;

  // The next render drops everything queued and waits for the start fill again.
  void requestReset() noexcept { resetGeneration_.fetch_add(1, std::memory_order_acq_rel); }
  // The next render takes the ring's fill as it is, not the smoothed one, less the device's lead
  // (a new server takes that first), and moves it to the target at once as for a new preset:
  // for a new device, whose start the smoothing never saw.
  void requestResync() noexcept { resyncGeneration_.fetch_add(1, std::memory_order_acq_rel); }
  void setRunning(bool running) noexcept { running_.store(running, std::memory_order_relaxed); }
  void setVolume(std::uint32_t volume) noexcept {
    volume_.store(volume > 100 ? 100 : volume, std::memory_order_relaxed);
  }
  void setMuted(bool muted) noexcept { muted_.store(muted, std::memory_order_relaxed); }
  // The fills and the batch share (setFills' `share`, see fillForBatch) change as one word: a
  // render that read a new preset's share with the old one's fills would play to a target
  // neither preset has.
  struct Fills {
    std::uint64_t targetFill;
    std::uint64_t startFill;
    double share;
  };
  void setFills(std::uint64_t targetFill, std::uint64_t startFill, double share = 1.0) noexcept {
    fills_.store(packFills(targetFill, startFill, share), std::memory_order_relaxed);
  }
  Fills fills() const noexcept { return unpackFills(fills_.load(std::memory_order_relaxed)); }
  // Samples the device holds ahead once a call has returned; 0 when unknown.
  void setDeviceLead(std::uint64_t samples) noexcept {
    deviceLead_.store(samples, std::memory_order_relaxed);
  }
  std::uint64_t deviceLead() const noexcept { return deviceLead_.load(std::memory_order_relaxed); }
  // The lead counted into the fills at a target: at most the target less kMinRingFill, so that
  // a server holding more than a preset's whole queue leaves the ring its producer's margin, and
  // at most kMaxCountedLead: the two margins cover different delays (a late simulation thread, a
  // late sound server), a busy computer meets both, and a server's buffer beyond 15 ms is bought
  // for the server's sake, not taken from the ring.
  // A frame's 800 samples come at once, so the ring's fill swings 400 about its mean: the mean
  // keeps a sixth of a frame (3 ms) above that for a frame that comes late.
  static constexpr std::uint64_t kMinRingFill = 560;
  static constexpr std::uint64_t kMaxCountedLead = 720;
  static std::uint64_t countedLead(std::uint64_t lead, std::uint64_t targetFill,
                                   std::uint64_t batch = kPresetBatch) noexcept {
    const std::uint64_t least = kMinRingFill - kPresetBatch / 2 + batch / 2;
    std::uint64_t most = targetFill > least ? targetFill - least : 0;
    if (most > kMaxCountedLead) most = kMaxCountedLead;
    return lead < most ? lead : most;
  }
  // The fills are set for a producer that writes a frame's 800 samples at a time. The ring's
  // swing is half of what comes at once: a producer writing more has them raised by half the
  // difference, and one writing in smaller batches (a frame in parts) has them lowered by
  // `share` of half the difference (0..1, setFills). The swing's saving is the least
  // fill's margin or latency: the least fill falls by all of it at share 1, by none at 0.
  static constexpr std::uint64_t kPresetBatch = 800;
  static std::uint64_t fillForBatch(std::uint64_t fill, std::uint64_t batch,
                                    double share = 1.0) noexcept {
    if (batch >= kPresetBatch) return fill + (batch - kPresetBatch) / 2;
    const auto saved =
        static_cast<std::uint64_t>(share * static_cast<double>(kPresetBatch - batch) / 2.0);
    return fill > saved ? fill - saved : 0;
  }
  // Producer thread, at each write: its size. The largest of the last writes (0: none yet,
  // taken as kPresetBatch) sets the fills.
  void noteBatch(std::size_t samples) noexcept;
  std::uint64_t batch() const noexcept { return batch_.load(std::memory_order_relaxed); }

  bool running() const noexcept { return running_.load(std::memory_order_relaxed); }
  std::uint32_t volume() const noexcept { return volume_.load(std::memory_order_relaxed); }
  bool muted() const noexcept { return muted_.load(std::memory_order_relaxed); }
  std::uint64_t targetFill() const noexcept { return fills().targetFill; }
  std::uint64_t startFill() const noexcept { return fills().startFill; }
  std::uint64_t underrunSamples() const noexcept {
    return underrunSamples_.load(std::memory_order_relaxed);
  }
  // Times the ring ran dry while running long enough for the fade to reach half the level
  // (each a hole in the sound), and the holes the device side reported through noteDeviceHole.
  std::uint64_t underruns() const noexcept { return underruns_.load(std::memory_order_relaxed); }
  // Of those, the ones noteDeviceHole reported.
  std::uint64_t deviceHoles() const noexcept {
    return deviceHoles_.load(std::memory_order_relaxed);
  }
  // Device thread: the device played `samples` of silence of its own (a sound server that found
  // its buffer empty) from about `atNs` on the steady clock; counted as a hole while running.
  void noteDeviceHole(std::uint64_t samples, std::int64_t atNs) noexcept {
    if (!running()) return;
    underrunSamples_.fetch_add(samples, std::memory_order_relaxed);
    if (countHole(atNs, true)) deviceHoles_.fetch_add(1, std::memory_order_relaxed);
  }
  // A server's hole that starts within this of the last hole's start is the same hole: it is
  // told only to its 100 ms window, and a held-up stretch leaves a ring's hole and a server's,
  // or two dips of the server's, within it, one disturbance to a listener.
  static constexpr std::int64_t kSameHoleNs = 150'000'000;
  // The latest kKeptHoles holes' times, by their number (AudioOutput::holes).
  static constexpr std::uint64_t kKeptHoles = 64;
  std::size_t holes(std::uint64_t from, std::span<AudioHole> out) const noexcept;
  // Ring items consumed per output sample in the last render, and the gain it ended with.
  double lastRate() const noexcept { return lastRate_.load(std::memory_order_relaxed); }
  double lastGain() const noexcept { return lastGain_.load(std::memory_order_relaxed); }
  // Items per second of playback relative to nominal for a smoothed fill.
  static double rateFor(double smoothedFill, std::uint64_t targetFill,
                        double maxDeviation) noexcept;

 private:
  // Target and start fill in 24 bits each (at most the ring's size matters), the share in
  // 1/32768ths above them: 0.5 and 1 are exact.
  static constexpr std::uint64_t kFillMask = (1u << 24) - 1;
  static constexpr double kShareUnit = 32768.0;
  static std::uint64_t packFills(std::uint64_t targetFill, std::uint64_t startFill,
                                 double share) noexcept {
    const double clamped = share < 0.0 ? 0.0 : share > 1.0 ? 1.0 : share;
    const auto units = static_cast<std::uint64_t>(clamped * kShareUnit + 0.5);
    return (targetFill < kFillMask ? targetFill : kFillMask) |
           (startFill < kFillMask ? startFill : kFillMask) << 24 | units << 48;
  }
  static Fills unpackFills(std::uint64_t word) noexcept {
    return {word & kFillMask, (word >> 24) & kFillMask,
            static_cast<double>(word >> 48) / kShareUnit};
  }

  SampleRing& ring_;
  const PlaybackStreamSettings settings_;
  const double rampStep_;

  // Written by control threads.
  std::atomic<std::uint32_t> volume_{100};
  std::atomic<bool> muted_{false};
  std::atomic<bool> running_{false};
  std::atomic<int> resetGeneration_{0};
  std::atomic<int> resyncGeneration_{0};
  std::atomic<std::uint64_t> fills_;
  std::atomic<std::uint64_t> deviceLead_{0};
  std::atomic<std::uint64_t> batch_{0};

  // Producer thread only: the largest write of this window of writes and of the last one.
  static constexpr std::uint32_t kBatchWindow = 64;
  std::uint64_t windowBatch_ = 0;
  std::uint64_t previousBatch_ = 0;
  std::uint32_t windowWrites_ = 0;

  // Device thread: the hole's time goes in its slot before the count that publishes it.
  // Whether it was a new hole (not within kSameHoleNs of the last).
  bool countHole(std::int64_t atNs, bool server) noexcept;
  std::int64_t lastHoleNs_ = 0;  // device thread only
  // A slot's time in ns, doubled, plus 1 for a server's hole.
  std::array<std::atomic<std::int64_t>, kKeptHoles> holeTimes_{};

  // Written by the device thread, read for statistics.
  std::atomic<std::uint64_t> underrunSamples_{0};
  std::atomic<std::uint64_t> underruns_{0};
  std::atomic<std::uint64_t> deviceHoles_{0};
  std::atomic<double> lastRate_{1.0};
  std::atomic<double> lastGain_{0.0};

  // Device thread only.
  int seenGeneration_ = 0;
  int seenResync_ = 0;
  // A change of the target fill moves the queue there at once: what lies beyond it is dropped,
  // or play pauses for this many samples while the producer makes up the difference.
  std::uint64_t seenTarget_;  // the ring's part of the target, lead taken off
  std::uint64_t pauseLeft_ = 0;
  // Samples the device has taken since the ring first held more than the excess cap; -1 while
  // it does not.
  std::int64_t excessTaken_ = -1;
  bool starving_ = true;
  bool ranDry_ = false;
  std::uint32_t dryRun_ = 0;  // samples of the current dry spell
  bool heardAgain_ = false;   // the level came back to half since the last hole
  double gain_ = 0.0;
  double smoothedFill_;
  double rate_ = 1.0;
  float previous_ = 0.0f;
  float next_ = 0.0f;
  double phase_ = 1.0;
  float lastOutput_ = 0.0f;
};

}  // namespace velbra::platform
