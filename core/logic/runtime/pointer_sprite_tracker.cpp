#include "logic/runtime/pointer_sprite_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace velbra::logic::runtime {

namespace {

constexpr std::uint8_t kOffScreenY = 239;
constexpr std::size_t kSprites = 64;
constexpr std::size_t kMaxCandidates = 8;
constexpr std::uint32_t kStillFramesToAnalyse = 9;  // analysed on the tenth still frame
constexpr double kMinimumMotion = 24;

bool onScreen(std::span<const std::uint8_t> oam, std::size_t sprite) {
  return oam[sprite * 4] < kOffScreenY;
}

// One axis of a proportional match: the sprite moves the mouse's way, not wildly more.
bool axisPasses(double s, double q, double tolerance) {
  if (std::fabs(s) > 4 * std::fabs(q) + tolerance) return false;
  if (std::fabs(q) < 4) return true;
  const bool sameSign = (s > 0 && q > 0) || (s < 0 && q < 0);
  return sameSign && std::fabs(s) >= 0.04 * std::fabs(q);
}

}  // namespace

void PointerSpriteTracker::reset() {
  collecting_ = false;
  moved_ = false;
  motionX_ = 0;
  motionY_ = 0;
  reference_.fill(0);
  referenceValid_ = false;
  latest_.fill(0);
  latestValid_ = false;
  framesSinceMove_ = 0;
  pointerIndex_ = -1;
  locked_ = false;
  mismatches_ = 0;
  failures_ = 0;
  pointerVisible_ = false;
}

void PointerSpriteTracker::forgetPointer() {
  pointerIndex_ = -1;
  locked_ = false;
  mismatches_ = 0;
  failures_ = 0;
  pointerVisible_ = false;
}

void PointerSpriteTracker::feedMotion(double dx, double dy) {
  if (dx == 0 && dy == 0) return;
  if (!collecting_) {
    collecting_ = true;
    motionX_ = 0;
    motionY_ = 0;
    reference_ = latest_;
    referenceValid_ = latestValid_;
  }
  moved_ = true;
  motionX_ += dx;
  motionY_ += dy;
}

void PointerSpriteTracker::feedOam(std::span<const std::uint8_t> oam) {
  if (oam.size() < kOamSize) return;
  Oam now;
  std::copy_n(oam.begin(), kOamSize, now.begin());
  if (moved_) {
    moved_ = false;
    framesSinceMove_ = 0;
  } else {
    ++framesSinceMove_;
  }
  if (collecting_ && framesSinceMove_ > kStillFramesToAnalyse) {
    detect(now);
    collecting_ = false;
  }
  pointerVisible_ = locked_ && pointerIndex_ >= 0 &&
                    now[static_cast<std::size_t>(pointerIndex_) * 4] < kOffScreenY;
  latest_ = now;
  latestValid_ = true;
}

int PointerSpriteTracker::matchMotion(double sx, double sy, double tolerance) const {
  if (std::fabs(sx - motionX_) <= tolerance && std::fabs(sy - motionY_) <= tolerance) return 2;
  if (sx == 0 && sy == 0) return 0;
  return axisPasses(sx, motionX_, tolerance) && axisPasses(sy, motionY_, tolerance) ? 1 : 0;
}

void PointerSpriteTracker::detect(const Oam& now) {
  if (!referenceValid_) return;
  const double m = std::max(std::fabs(motionX_), std::fabs(motionY_));
  if (m < kMinimumMotion) return;
  const double tolerance = 0.05 * m + 2;
  auto motionOf = [&](std::size_t sprite, double& sx, double& sy) {
    sx = static_cast<double>(static_cast<int>(now[sprite * 4 + 3]) -
                             static_cast<int>(reference_[sprite * 4 + 3]));
    sy = static_cast<double>(static_cast<int>(now[sprite * 4]) -
                             static_cast<int>(reference_[sprite * 4]));
  };
  auto visibleInBoth = [&](std::size_t sprite) {
    return onScreen(reference_, sprite) && onScreen(now, sprite);
  };

  if (locked_) {
    const auto sprite = static_cast<std::size_t>(pointerIndex_);
    if (!visibleInBoth(sprite)) return;
    double sx = 0, sy = 0;
    motionOf(sprite, sx, sy);
    // The window holds at least kMinimumMotion of mouse motion, so a pointer that stayed
    // put did not follow it: that counts as a mismatch like any other class-0 motion.
    if (matchMotion(sx, sy, tolerance) == 0) {
      if (++mismatches_ >= 2) {
        locked_ = false;
        pointerIndex_ = -1;
        pointerVisible_ = false;
        mismatches_ = 0;
      }
    } else {
      mismatches_ = 0;
    }
    return;
  }

  std::vector<std::size_t> exact;
  std::vector<std::size_t> proportional;
  for (std::size_t sprite = 0; sprite < kSprites; ++sprite) {
    if (!visibleInBoth(sprite)) continue;
    double sx = 0, sy = 0;
    motionOf(sprite, sx, sy);
    const int match = matchMotion(sx, sy, tolerance);
    if (match == 2) exact.push_back(sprite);
    if (match == 1) proportional.push_back(sprite);
  }
  const std::vector<std::size_t>& chosen = exact.empty() ? proportional : exact;
  if (chosen.empty() || chosen.size() > kMaxCandidates) {
    if (failures_ < kMaxFailures) ++failures_;
    return;
  }
  pointerIndex_ = static_cast<std::int32_t>(chosen.front());
  locked_ = true;
  mismatches_ = 0;
  failures_ = 0;
}

}  // namespace velbra::logic::runtime
