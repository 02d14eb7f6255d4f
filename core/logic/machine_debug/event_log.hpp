#pragma once
// A bounded log of the events that matter for timing work: register accesses, mapper writes
// and interrupt sequences, each with the picture position. When full the oldest event goes;
// nothing is formatted until a query.

#include <cstdint>
#include <deque>
#include <optional>

#include "contracts/hardware/debug_records.hpp"

namespace velbra::logic::machine_debug {

class EventLog {
 public:
  static constexpr std::uint32_t kMaxEvents = 1'000'000;

  // 0 keeps one event, more than kMaxEvents keeps kMaxEvents. Starting again restarts.
  void start(std::uint32_t maxEvents);
  // The events stay readable.
  void stop() { active_ = false; }
  bool active() const { return active_; }
  // The kit's probe hub watches this flag directly.
  const bool& activeFlag() const { return active_; }
  bool started() const { return started_; }
  std::uint32_t maxEvents() const { return maxEvents_; }

  void record(const contracts::hardware::DebugEvent& event) {
    if (!active_) return;
    if (events_.size() >= maxEvents_) {
      events_.pop_front();
      ++dropped_;
    }
    events_.push_back(event);
  }

  // The newest maxEvents events from the first one at or after fromFrame, oldest first.
  contracts::hardware::EventLogOutput query(std::optional<std::uint64_t> fromFrame,
                                            std::uint32_t maxEvents,
                                            std::uint64_t currentFrame) const;

 private:
  bool active_ = false;
  bool started_ = false;
  std::uint32_t maxEvents_ = 1;
  std::uint64_t dropped_ = 0;
  std::deque<contracts::hardware::DebugEvent> events_;
};

}  // namespace velbra::logic::machine_debug
