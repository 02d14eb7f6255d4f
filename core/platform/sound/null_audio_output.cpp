/*
 * Adds up the samples it is given and stores each setting in its own relaxed atomic, so calls need
 * no lock, but two values read together may come from different moments.
 */
#include "platform/sound/null_audio_output.hpp"

#include <algorithm>

namespace velbra::platform {

std::size_t NullAudioOutput::write(std::span<const float> samples) {
  written_.fetch_add(samples.size(), std::memory_order_relaxed);
  return samples.size();
}

void NullAudioOutput::setVolume(std::uint32_t volume, bool muted) {
  volume_.store(std::min<std::uint32_t>(volume, 100), std::memory_order_relaxed);
  muted_.store(muted, std::memory_order_relaxed);
}

void NullAudioOutput::setRunning(bool running) {
  running_.store(running, std::memory_order_relaxed);
  // Only a start counts as a clear: setRunning(true) twice adds two, and a stop adds none.
  if (running) clears_.fetch_add(1, std::memory_order_relaxed);
}

void NullAudioOutput::setSuspended(bool suspended) {
  suspended_.store(suspended, std::memory_order_relaxed);
}

void NullAudioOutput::setBufferPreset(std::uint8_t preset) {
  preset_.store(preset, std::memory_order_relaxed);
}

AudioOutputStats NullAudioOutput::stats() const {
  return {written_.load(std::memory_order_relaxed), 0, 0};
}

}  // namespace velbra::platform
