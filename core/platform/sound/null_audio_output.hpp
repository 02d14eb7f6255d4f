/*
 * Keeps only counters and the last settings, with no queue or thread behind them. A write is
 * reported as wholly taken while queued stays 0, so a producer never sees this output fill up.
 * What tells a caller that nothing is heard is isAvailable, which returns false. The getters after
 * the interface read back what the setters stored.
 */
#pragma once
// The silent fallback when no sound device opens: accepts and discards everything.

#include <atomic>
#include <cstdint>

#include "platform/audio_output.hpp"

namespace velbra::platform {

class NullAudioOutput final : public AudioOutput {
 public:
  explicit NullAudioOutput(std::uint32_t sampleRate) : sampleRate_(sampleRate) {}

  std::uint32_t sampleRate() const override { return sampleRate_; }
  bool isAvailable() const override { return false; }
  std::size_t write(std::span<const float> samples) override;
  std::uint64_t queued() const override { return 0; }
  void setVolume(std::uint32_t volume, bool muted) override;
  void setRunning(bool running) override;
  void setSuspended(bool suspended) override;
  void clear() override { clears_.fetch_add(1, std::memory_order_relaxed); }
  void setBufferPreset(std::uint8_t preset) override;
  AudioOutputStats stats() const override;

  // A clear and a start each add one, so clear, start, stop gives 1 + 1 + 0 = 2.
  std::uint64_t clearCount() const { return clears_.load(std::memory_order_relaxed); }
  std::uint32_t volume() const { return volume_.load(std::memory_order_relaxed); }
  bool muted() const { return muted_.load(std::memory_order_relaxed); }
  bool running() const { return running_.load(std::memory_order_relaxed); }
  bool suspended() const { return suspended_.load(std::memory_order_relaxed); }
  std::uint8_t preset() const { return preset_.load(std::memory_order_relaxed); }

 private:
  const std::uint32_t sampleRate_;
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> clears_{0};
  // Stays within 0 to 100, as setVolume stores 250 as 100.
  std::atomic<std::uint32_t> volume_{100};
  std::atomic<bool> muted_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> suspended_{false};
  std::atomic<std::uint8_t> preset_{1};
};

}  // namespace velbra::platform
