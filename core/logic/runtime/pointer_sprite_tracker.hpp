#pragma once
// Finds the sprite that the emulated software draws as its mouse pointer, by comparing how
// the sprites moved with how the host mouse moved over one window of motion, and reports
// whether that sprite is on screen. Simulation thread only.

#include <array>
#include <cstdint>
#include <span>

namespace velbra::logic::runtime {

class PointerSpriteTracker {
 public:
  static constexpr std::size_t kOamSize = 256;
  static constexpr std::uint32_t kMaxFailures = 3;

  PointerSpriteTracker() { reset(); }

  void reset();
  // The mouse left the picture: forget the pointer but keep the window and the snapshots.
  void forgetPointer();
  void feedMotion(double dx, double dy);
  // The sprite attribute memory after a finished frame; shorter spans are ignored.
  void feedOam(std::span<const std::uint8_t> oam);

  bool locked() const { return locked_; }
  bool pointerVisible() const { return pointerVisible_; }
  std::uint32_t failures() const { return failures_; }
  std::int32_t pointerIndex() const { return pointerIndex_; }
  std::uint32_t mismatches() const { return mismatches_; }
  bool collecting() const { return collecting_; }

 private:
  using Oam = std::array<std::uint8_t, kOamSize>;

  void detect(const Oam& now);
  int matchMotion(double sx, double sy, double tolerance) const;

  bool collecting_ = false;
  bool moved_ = false;
  double motionX_ = 0;
  double motionY_ = 0;
  Oam reference_{};
  bool referenceValid_ = false;
  Oam latest_{};
  bool latestValid_ = false;
  std::uint32_t framesSinceMove_ = 0;
  std::int32_t pointerIndex_ = -1;
  bool locked_ = false;
  std::uint32_t mismatches_ = 0;
  std::uint32_t failures_ = 0;
  bool pointerVisible_ = false;
};

}  // namespace velbra::logic::runtime
