#include "platform/sound/audio_capture.hpp"

#include <algorithm>
#include <array>

namespace velbra::platform {

std::size_t RingAudioCapture::read(std::span<float> floats) {
  const std::size_t even = floats.size() & ~std::size_t{1};
  // The writer only adds whole frames, so an even request always ends on a frame.
  return state_->ring.read(floats.first(even)) / 2;
}

std::size_t RingAudioCapture::discard(std::size_t frames) {
  constexpr std::size_t kChunkFrames = 2048;
  std::array<float, kChunkFrames * 2> scratch;  // 16 KiB
  std::size_t gone = 0;
  while (gone < frames) {
    const std::size_t want = std::min(kChunkFrames, frames - gone);
    const std::size_t got = read({scratch.data(), want * 2});
    gone += got;
    if (got < want) break;
  }
  return gone;
}

}  // namespace velbra::platform
