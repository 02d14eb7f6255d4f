#include "platform/sound/sample_ring.hpp"

#include <bit>
#include <cstring>

namespace velbra::platform {

SampleRing::SampleRing(std::size_t minimumSize)
    : buffer_(std::make_unique<float[]>(std::bit_ceil(std::max<std::size_t>(minimumSize, 1)))),
      mask_(std::bit_ceil(std::max<std::size_t>(minimumSize, 1)) - 1) {}

// Two copies at most: up to the end of the buffer, then from its start.
void SampleRing::copyIn(std::uint64_t from, const float* src, std::size_t n) noexcept {
  const std::size_t start = static_cast<std::size_t>(from & mask_);
  const std::size_t first = std::min(n, size() - start);
  if (first) std::memcpy(buffer_.get() + start, src, first * sizeof(float));
  if (n > first) std::memcpy(buffer_.get(), src + first, (n - first) * sizeof(float));
}

void SampleRing::copyOut(std::uint64_t from, float* dst, std::size_t n) const noexcept {
  const std::size_t start = static_cast<std::size_t>(from & mask_);
  const std::size_t first = std::min(n, size() - start);
  if (first) std::memcpy(dst, buffer_.get() + start, first * sizeof(float));
  if (n > first) std::memcpy(dst + first, buffer_.get(), (n - first) * sizeof(float));
}

}  // namespace velbra::platform
