#include "logic/machine_debug/call_tracker.hpp"

#include <algorithm>

namespace velbra::logic::machine_debug {

using contracts::hardware::CallFrame;
using contracts::hardware::ProfileEntry;
using contracts::hardware::ProfileReport;

namespace {

std::uint64_t since(std::uint64_t now, std::uint64_t start) {
  return now > start ? now - start : 0;
}

std::uint64_t less(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

}  // namespace

void CallTracker::closeInnermost(std::uint64_t cycles) {
  const Frame frame = frames_.back();
  frames_.pop_back();
  if (!profiling_) return;
  const std::uint64_t elapsed = since(cycles, frame.startCycles);
  Statistic& entry = statistics_[frame.targetAddress];
  if (entry.calls == 0) entry.kind = frame.kind;
  ++entry.calls;
  entry.inclusiveCycles += elapsed;
  entry.exclusiveCycles += less(elapsed, frame.childCycles);
  if (frames_.empty()) {
    rootChildCycles_ += elapsed;
  } else {
    frames_.back().childCycles += elapsed;
  }
}

void CallTracker::push(std::uint8_t kind, std::uint16_t callAddress, std::uint16_t target,
                       std::uint16_t returnAddress, std::uint8_t stackPointer,
                       std::int32_t bytesPushed, std::uint64_t cycles) {
  const std::int32_t popLevel = std::int32_t{stackPointer} + bytesPushed;
  // A frame at or below the new one's level has lost its return address.
  while (!frames_.empty() && popLevel >= frames_.back().popLevel) closeInnermost(cycles);
  if (frames_.size() >= kMaxFrames) frames_.erase(frames_.begin());
  frames_.push_back({kind, callAddress, target, returnAddress, stackPointer, popLevel, cycles, 0});
}

void CallTracker::popTo(std::uint8_t stackPointer, std::uint64_t cycles) {
  const std::int32_t level = stackPointer;
  while (!frames_.empty() && level >= frames_.back().popLevel) closeInnermost(cycles);
}

void CallTracker::unwindAll(std::uint64_t cycles) {
  while (!frames_.empty()) closeInnermost(cycles);
  if (profiling_) carriedCycles_ += since(cycles, profileStart_);
}

void CallTracker::clear(std::uint64_t cycles) {
  frames_.clear();
  if (profiling_) profileStart_ = cycles;
}

std::vector<CallFrame> CallTracker::frames() const {
  std::vector<CallFrame> out;
  out.reserve(frames_.size());
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
    out.push_back(
        {it->kind, it->callAddress, it->targetAddress, it->returnAddress, it->stackPointer});
  }
  return out;
}

void CallTracker::startProfiler(std::uint64_t cycles) {
  statistics_.clear();
  saved_.reset();
  profiling_ = true;
  started_ = true;
  carriedCycles_ = 0;
  rootChildCycles_ = 0;
  profileStart_ = cycles;
  for (Frame& frame : frames_) {
    frame.startCycles = cycles;
    frame.childCycles = 0;
  }
}

void CallTracker::stopProfiler(std::uint64_t cycles) {
  if (!profiling_) return;
  saved_ = buildReport(cycles, false);
  profiling_ = false;
}

std::optional<ProfileReport> CallTracker::profile(std::uint64_t cycles) const {
  if (profiling_) return buildReport(cycles, true);
  return saved_;
}

ProfileReport CallTracker::buildReport(std::uint64_t cycles, bool active) const {
  std::map<std::uint16_t, Statistic> statistics = statistics_;
  // Open frames count as if they returned now.
  std::uint64_t innerElapsed = 0;
  for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
    Statistic& entry = statistics[it->targetAddress];
    if (entry.calls == 0) entry.kind = it->kind;
    ++entry.calls;
    const std::uint64_t elapsed = since(cycles, it->startCycles);
    entry.inclusiveCycles += elapsed;
    entry.exclusiveCycles += less(less(elapsed, it->childCycles), innerElapsed);
    innerElapsed = elapsed;
  }
  ProfileReport report;
  report.active = active;
  report.totalCycles = since(cycles, profileStart_) + carriedCycles_;
  const std::uint64_t outermostElapsed =
      frames_.empty() ? 0 : since(cycles, frames_.front().startCycles);
  report.entries.reserve(statistics.size() + 1);
  report.entries.push_back({contracts::hardware::kFrameRoot, 0, 1, report.totalCycles,
                            less(less(report.totalCycles, rootChildCycles_), outermostElapsed)});
  for (const auto& [address, entry] : statistics) {
    report.entries.push_back(
        {entry.kind, address, entry.calls, entry.inclusiveCycles, entry.exclusiveCycles});
  }
  std::stable_sort(report.entries.begin(), report.entries.end(),
                   [](const ProfileEntry& a, const ProfileEntry& b) {
                     if (a.exclusiveCycles != b.exclusiveCycles) {
                       return a.exclusiveCycles > b.exclusiveCycles;
                     }
                     return a.address < b.address;
                   });
  return report;
}

}  // namespace velbra::logic::machine_debug
