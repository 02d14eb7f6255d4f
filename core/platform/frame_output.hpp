#pragma once
// One finished picture on its way from the simulation thread to the owner's frame callback.

#include <cstddef>
#include <cstdint>

namespace velbra::platform {

// Valid only during FrameOutput::deliver; the receiver copies what it keeps.
struct FrameView {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t frame = 0;                // frame counter after this frame
  const std::uint32_t* pixels = nullptr;  // width * height pixels, row by row
  std::size_t pixelCount = 0;
  bool pointerSpriteMissing = false;
};

class FrameOutput {
 public:
  virtual ~FrameOutput() = default;
  virtual void deliver(const FrameView& frame) = 0;
};

}  // namespace velbra::platform
