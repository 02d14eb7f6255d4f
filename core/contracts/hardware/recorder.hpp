#pragma once
// Text recordings of a running CPU: what to record, and what reading one back gives.

#include <cstdint>
#include <string>
#include <vector>

namespace velbra::contracts::hardware {

enum class RecorderKind : std::uint8_t {
  instruction = 0,
  io = 1,
  irq = 2,
  callLog = 3,
};

struct RecorderRange {
  std::uint16_t address = 0;
  std::uint16_t length = 0;
  bool operator==(const RecorderRange&) const = default;
};

// A call-log line is left out while the byte at address equals value.
struct RecorderSkip {
  std::uint16_t address = 0;
  std::uint8_t value = 0;
  bool operator==(const RecorderSkip&) const = default;
};

struct RecorderSpec {
  RecorderKind kind = RecorderKind::instruction;
  std::uint16_t address = 0;          // call log: the instruction address that triggers a line
  std::uint8_t stackBytes = 0;        // call log: stack bytes to print
  std::vector<RecorderRange> ranges;  // call log: memory to print
  std::vector<RecorderSkip> skip;     // call log: skip conditions
  std::uint32_t maxLines = 100000;
  bool unique = false;  // instruction trace: each address only the first time
  bool ring = false;    // when full, drop the oldest line instead of refusing new ones
  bool operator==(const RecorderSpec&) const = default;
};

// Line numbers are absolute: the n-th line ever produced is line n - 1.
struct RecorderSlice {
  std::vector<std::string> lines;
  std::uint64_t first = 0;
  std::uint64_t total = 0;
  std::uint64_t oldest = 0;
  bool truncated = false;
  bool operator==(const RecorderSlice&) const = default;
};

// What a stopped recording hands over.
struct RecordingContent {
  std::vector<std::string> lines;
  bool truncated = false;
  std::uint64_t dropped = 0;
  bool operator==(const RecordingContent&) const = default;
};

}  // namespace velbra::contracts::hardware
