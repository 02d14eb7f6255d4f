#pragma once
// What a picture unit offers its machine: register access, reset, catch-up and finished frames.

#include <cstdint>

#include "contracts/hardware/bus.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/video_position.hpp"

namespace velbra::contracts::hardware {

// One finished picture; pixels are u32 0xAABBGGRR (bytes R, G, B, A in memory).
struct PpuFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const std::uint32_t* pixels = nullptr;
  std::uint32_t pixelCount = 0;
};

class Ppu : public Device {
 public:
  // Runs the unit up to `time` (master clocks).
  virtual void catchUp(MasterTime time) = 0;
  // The buffer not being drawn; empty until the first frame has completed.
  virtual PpuFrame frame() const = 0;
  virtual std::uint64_t frameCount() const = 0;
};

}  // namespace velbra::contracts::hardware
