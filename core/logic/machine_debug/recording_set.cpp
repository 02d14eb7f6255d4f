#include "logic/machine_debug/recording_set.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "contracts/hardware/bus.hpp"
#include "logic/machine_debug/disassemble6502.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::machine_debug {

using contracts::hardware::CpuRegisters;
using contracts::hardware::RecorderKind;
using contracts::hardware::RecorderSlice;
using contracts::hardware::RecorderSpec;
using contracts::hardware::RecordingContent;

namespace {

// Every formatted piece goes through one fixed buffer; a line is at most a few pieces.
class LineBuilder {
 public:
  __attribute__((format(printf, 2, 3))) LineBuilder& add(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer_, sizeof buffer_, format, args);
    va_end(args);
    if (written > 0) {
      line_.append(buffer_, std::min(static_cast<std::size_t>(written), sizeof buffer_ - 1));
    }
    return *this;
  }
  std::string take() { return std::move(line_); }

 private:
  char buffer_[256];
  std::string line_;
};

bool recordsAccess(std::int32_t kind, std::uint16_t address) {
  return (address >= 0x2000 && address <= 0x5FFF) ||
         (kind == contracts::hardware::kAccessWrite && address >= 0x8000);
}

const char* interruptName(std::int32_t kind) {
  switch (kind) {
    case contracts::hardware::kInterruptNmi:
      return "NMI";
    case contracts::hardware::kInterruptBrk:
      return "BRK";
    default:
      return "IRQ";
  }
}

}  // namespace

RecordingSet::RecordingSet(Peek peek) : peek_(std::move(peek)) {}

std::uint32_t RecordingSet::start(const RecorderSpec& spec) {
  if (recordings_.size() >= kMaxRecordings) {
    throw shared::CoreError("hardware.recorderLimit",
                            "同时进行的记录最多 " + std::to_string(kMaxRecordings) + " 项");
  }
  Recording recording;
  recording.id = nextId_++;
  recording.spec = spec;
  if (spec.kind == RecorderKind::instruction && spec.unique) {
    recording.seen = std::make_unique<std::bitset<0x10000>>();
  }
  recordings_.push_back(std::move(recording));
  refreshFlags();
  return recordings_.back().id;
}

RecordingContent RecordingSet::stop(std::uint32_t id) {
  const Recording& found = find(id);
  const auto at = recordings_.begin() + (&found - recordings_.data());
  RecordingContent content;
  content.lines.assign(std::make_move_iterator(at->lines.begin()),
                       std::make_move_iterator(at->lines.end()));
  content.truncated = at->truncated;
  content.dropped = at->dropped;
  recordings_.erase(at);
  refreshFlags();
  return content;
}

RecorderSlice RecordingSet::read(std::uint32_t id, std::uint64_t from,
                                 std::uint32_t maxLines) const {
  const Recording& recording = find(id);
  RecorderSlice slice;
  slice.oldest = recording.dropped;
  slice.total = recording.dropped + recording.lines.size();
  slice.first = std::clamp(from, slice.oldest, slice.total);
  slice.truncated = recording.truncated;
  const std::uint64_t count = std::min<std::uint64_t>(slice.total - slice.first, maxLines);
  const auto begin =
      recording.lines.begin() + static_cast<std::ptrdiff_t>(slice.first - slice.oldest);
  slice.lines.assign(begin, begin + static_cast<std::ptrdiff_t>(count));
  return slice;
}

void RecordingSet::onInstruction(const CpuRegisters& registers) {
  lastPc_ = registers.pc;
  lastCycles_ = registers.cycles;
  for (Recording& recording : recordings_) {
    switch (recording.spec.kind) {
      case RecorderKind::instruction:
        if (recording.seen) {
          // Marked even when the line is then refused as full.
          if (recording.seen->test(registers.pc)) continue;
          recording.seen->set(registers.pc);
        }
        if (!refuses(recording)) append(recording, instructionLine(registers));
        break;
      case RecorderKind::callLog:
        if (registers.pc != recording.spec.address || skipCallLog(recording)) continue;
        if (!refuses(recording)) append(recording, callLogLine(recording, registers));
        break;
      case RecorderKind::io:
      case RecorderKind::irq:
        break;
    }
  }
}

void RecordingSet::onAccess(std::int32_t kind, std::uint16_t address, std::uint8_t value) {
  if (!hasIo_ || !recordsAccess(kind, address)) return;
  for (Recording& recording : recordings_) {
    if (recording.spec.kind != RecorderKind::io || refuses(recording)) continue;
    append(recording, LineBuilder()
                          .add("%c $%04X = %02X  PC:%04X CYC:%llu",
                               kind == contracts::hardware::kAccessWrite ? 'W' : 'R', address,
                               value, lastPc_, static_cast<unsigned long long>(lastCycles_))
                          .take());
  }
}

void RecordingSet::onInterrupt(std::int32_t kind, std::uint16_t returnAddress,
                               std::uint16_t handler, std::uint64_t cycles) {
  if (!hasIrq_) return;
  for (Recording& recording : recordings_) {
    if (recording.spec.kind != RecorderKind::irq || refuses(recording)) continue;
    append(recording, LineBuilder()
                          .add("%s  return:%04X handler:%04X CYC:%llu", interruptName(kind),
                               returnAddress, handler, static_cast<unsigned long long>(cycles))
                          .take());
  }
}

bool RecordingSet::refuses(Recording& recording) {
  if (recording.spec.ring || recording.lines.size() < recording.spec.maxLines) return false;
  recording.truncated = true;
  return true;
}

// Called once refuses() has let the line through.
void RecordingSet::append(Recording& recording, std::string line) {
  const std::size_t capacity = recording.spec.maxLines;
  if (recording.spec.ring) {
    while (!recording.lines.empty() && recording.lines.size() >= capacity) {
      recording.lines.pop_front();
      ++recording.dropped;
    }
    if (capacity == 0) {
      // A ring that can hold nothing drops each line as it comes, still counting it.
      ++recording.dropped;
      return;
    }
  }
  recording.lines.push_back(std::move(line));
}

std::string RecordingSet::instructionLine(const CpuRegisters& registers) const {
  const PeekFunction peek(peek_);
  const DecodedInstruction decoded = disassemble6502(registers.pc, registers, peek, true, cmos_);
  char bytes[12] = {};
  int used = 0;
  for (std::uint8_t i = 0; i < decoded.length; ++i) {
    used += std::snprintf(bytes + used, sizeof bytes - static_cast<std::size_t>(used),
                          i == 0 ? "%02X" : " %02X",
                          peek(static_cast<std::uint16_t>(registers.pc + i)));
  }
  const std::string_view text = decoded.text.view();
  return LineBuilder()
      .add("%04X  %-9s%c%-32.*sA:%02X X:%02X Y:%02X P:%02X SP:%02X CYC:%llu", registers.pc, bytes,
           decoded.unofficial ? '*' : ' ', static_cast<int>(text.size()), text.data(), registers.a,
           registers.x, registers.y, registers.p, registers.sp,
           static_cast<unsigned long long>(registers.cycles))
      .take();
}

std::string RecordingSet::callLogLine(const Recording& recording,
                                      const CpuRegisters& registers) const {
  LineBuilder line;
  line.add("%04X  A:%02X X:%02X Y:%02X P:%02X SP:%02X CYC:%llu", registers.pc, registers.a,
           registers.x, registers.y, registers.p, registers.sp,
           static_cast<unsigned long long>(registers.cycles));
  if (recording.spec.stackBytes > 0) {
    line.add(" | STACK");
    for (unsigned i = 0; i < recording.spec.stackBytes; ++i) {
      // Top of stack first: the byte above SP, wrapping within page 1.
      line.add(" %02X", peek_(static_cast<std::uint16_t>(0x100 | ((registers.sp + 1 + i) & 0xFF))));
    }
  }
  for (const contracts::hardware::RecorderRange& range : recording.spec.ranges) {
    line.add(" | %04X:", range.address);
    for (unsigned i = 0; i < range.length; ++i) {
      line.add(" %02X", peek_(static_cast<std::uint16_t>(range.address + i)));
    }
  }
  return line.take();
}

bool RecordingSet::skipCallLog(const Recording& recording) const {
  return std::any_of(recording.spec.skip.begin(), recording.spec.skip.end(),
                     [this](const contracts::hardware::RecorderSkip& skip) {
                       return peek_(skip.address) == skip.value;
                     });
}

const RecordingSet::Recording& RecordingSet::find(std::uint32_t id) const {
  for (const Recording& recording : recordings_) {
    if (recording.id == id) return recording;
  }
  throw shared::CoreError("hardware.noRecorder", "没有编号为 " + std::to_string(id) + " 的记录");
}

void RecordingSet::refreshFlags() {
  wantsInstructions_ = false;
  hasIo_ = false;
  hasIrq_ = false;
  for (const Recording& recording : recordings_) {
    switch (recording.spec.kind) {
      case RecorderKind::instruction:
      case RecorderKind::callLog:
        wantsInstructions_ = true;
        break;
      case RecorderKind::io:
        wantsInstructions_ = true;  // io lines name the instruction that made the access
        hasIo_ = true;
        break;
      case RecorderKind::irq:
        hasIrq_ = true;
        break;
    }
  }
}

}  // namespace velbra::logic::machine_debug
