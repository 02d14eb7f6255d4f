/*
 * Feeds a producer's samples into the ring that the playback stream drains, and turns control
 * calls into requests to that stream. What was offered and what did not fit are counted here, and
 * stats joins them with the stream's underruns. Running and suspended are remembered separately,
 * and the stream is set running only when the first holds and the second does not.
 */
#include "platform/sound/queued_audio_output.hpp"

namespace velbra::platform {

// For writes of 400 samples the targets become 800 - 200 = 600, 1600 - 100 = 1500 and 3200.
BufferPreset bufferPresetFills(std::uint8_t preset) noexcept {
  switch (preset) {
    case 0:
      return {800, 600, 1.0};
    case 2:
      return {3200, 2400, 0.0};
    default:
      return {1600, 1200, 0.5};
  }
}

namespace {
PlaybackStreamSettings outputStreamSettings(std::uint32_t sampleRate) {
  PlaybackStreamSettings settings;
  settings.sampleRate = sampleRate;
  settings.targetFill = 1600;
  settings.startFill = 1200;
  settings.maxDeviation = 0.005;
  settings.rampSeconds = 0.01;
  return settings;
}
}  // namespace

QueuedAudioOutput::QueuedAudioOutput(std::uint32_t sampleRate)
    : sampleRate_(sampleRate),
      ring_(kSoundQueueSize),
      stream_(ring_, outputStreamSettings(sampleRate)) {
  // The stream's constructor packs a share of 1.0; this brings it to preset 1's 0.5.
  setBufferPreset(1);
}

std::size_t QueuedAudioOutput::write(std::span<const float> samples) {
  // Refused before any counting, so samples offered while suspended do not show up as dropped.
  if (suspended_.load(std::memory_order_relaxed)) return 0;
  // A full queue loses the tail of the new batch, never what is already queued.
  stream_.noteBatch(samples.size());
  const std::size_t taken = ring_.write(samples);
  offered_.fetch_add(samples.size(), std::memory_order_relaxed);
  if (taken < samples.size()) dropped_.fetch_add(samples.size() - taken, std::memory_order_relaxed);
  return taken;
}

void QueuedAudioOutput::setVolume(std::uint32_t volume, bool muted) {
  stream_.setVolume(volume);
  stream_.setMuted(muted);
}

void QueuedAudioOutput::setRunning(bool running) {
  const std::lock_guard lock(controlLock_);
  running_ = running;
  // The wish is already stored in running_, and setSuspended(false) acts on it later.
  if (suspended_.load(std::memory_order_relaxed)) return;
  if (running) stream_.requestReset();
  stream_.setRunning(running);
}

void QueuedAudioOutput::setSuspended(bool suspended) {
  const std::lock_guard lock(controlLock_);
  suspended_.store(suspended, std::memory_order_relaxed);
  if (suspended) {
    stream_.setRunning(false);
  } else if (running_) {
    stream_.requestReset();
    stream_.setRunning(true);
  }
}

void QueuedAudioOutput::setBufferPreset(std::uint8_t preset) {
  const BufferPreset fills = bufferPresetFills(preset);
  stream_.setFills(fills.targetFill, fills.startFill, fills.batchShare);
}

AudioOutputStats QueuedAudioOutput::stats() const {
  return {offered_.load(std::memory_order_relaxed), dropped_.load(std::memory_order_relaxed),
          stream_.underrunSamples(), stream_.underruns(), stream_.deviceHoles()};
}

}  // namespace velbra::platform
