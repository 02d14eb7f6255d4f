#pragma once
// The sound unit's sample fetch, shared by the unit's two files (apu2a03.cpp, the channels,
// sequencer and registers; apu_sample_fetch.cpp, the fetch): the events' tags and the fetch
// logic's delays.

#include <cstdint>

namespace velbra::logic::hardware::apu_fetch {

// kHaltTag: a sample fetch's halt attempt, where RDY falls (in the fetch's event slot).
// kCutHaltTag and kCutEndTag: a fetch cut short after its halt cycle, in the same slot.
// kNeedTag: the frame event's slot when a reload's request comes first (see arrangeReload).
enum Tag : std::int32_t {
  kFrameTag = 0,
  kFetchTag = 1,
  kRdyReleaseTag = 2,
  kHaltTag = 3,
  kCutHaltTag = 4,
  kCutEndTag = 5,
  kNeedTag = 6,
  // The need as the scheduler's alarm (see reschedule), beside the frame event.
  kNeedAlarmTag = 7
};

// The sample channel's "bytes remaining" reaches the fetch logic this many cycles late.
constexpr std::uint32_t kStatusDelay = 2;

// A fetch waits at most this many get/put pairs for a CPU that is writing.
constexpr std::uint32_t kMostFetchRetries = 4;

}  // namespace velbra::logic::hardware::apu_fetch
