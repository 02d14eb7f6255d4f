#pragma once
// A running sound input. The back end's own thread fills a lock-free ring with float frames of
// two channels at the rate it was opened with; one reader (the simulation thread) empties it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/sound/sample_ring.hpp"

namespace velbra::platform {

inline constexpr std::size_t kCaptureRingSize = 131072;  // 65536 stereo frames

// What the writer and the reader share. channels is the device's own count (the ring holds two
// floats per frame whatever it is).
struct CaptureState {
  explicit CaptureState(std::uint32_t rate) : sampleRate(rate) {}

  // Writer side: n interleaved stereo frames; what does not fit counts as overrun frames.
  void push(const float* interleaved, std::size_t frames) noexcept {
    const std::size_t taken = ring.write({interleaved, frames * 2});
    if (taken < frames * 2) overruns.fetch_add((frames * 2 - taken) / 2, std::memory_order_relaxed);
  }

  const std::uint32_t sampleRate;
  std::atomic<std::uint32_t> channels{2};
  SampleRing ring{kCaptureRingSize};
  std::atomic<std::uint64_t> overruns{0};
  std::atomic<bool> stopped{false};
};

class AudioCapture {
 public:
  virtual ~AudioCapture() = default;
  virtual std::uint32_t sampleRate() const = 0;
  virtual std::uint32_t channels() const = 0;
  virtual std::uint64_t framesAvailable() const = 0;
  // Reads whole frames (the span's size rounded down to even) and returns the frame count.
  virtual std::size_t read(std::span<float> floats) = 0;
  // Throws away up to frames frames; returns how many went.
  virtual std::size_t discard(std::size_t frames) = 0;
  virtual std::uint64_t overruns() const = 0;
  virtual bool stopped() const = 0;
};

// The operations every back end shares, over the state it owns.
class RingAudioCapture : public AudioCapture {
 public:
  explicit RingAudioCapture(std::unique_ptr<CaptureState> state) : state_(std::move(state)) {}

  std::uint32_t sampleRate() const override { return state_->sampleRate; }
  std::uint32_t channels() const override {
    return state_->channels.load(std::memory_order_relaxed);
  }
  std::uint64_t framesAvailable() const override { return state_->ring.fill() / 2; }
  std::size_t read(std::span<float> floats) override;
  std::size_t discard(std::size_t frames) override;
  std::uint64_t overruns() const override {
    return state_->overruns.load(std::memory_order_relaxed);
  }
  bool stopped() const override { return state_->stopped.load(std::memory_order_relaxed); }

  CaptureState& state() noexcept { return *state_; }

 private:
  std::unique_ptr<CaptureState> state_;
};

}  // namespace velbra::platform
