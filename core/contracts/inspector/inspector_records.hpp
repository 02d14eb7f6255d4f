#pragma once
// Parameter and result records of the inspector methods, as the requests layer reads and
// writes them. Integers are 64-bit signed whatever the machine's width; kinds are texts made by
// the handlers from the service's enumerations. An optional parameter left unset is filled with
// its default by the handler, never by the reader.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velbra::contracts::inspector {

// ---- Parameters ----

struct InspectorAddBreakpointParams {
  std::string kind;  // "execute", "read", "write", "irq", "nmi", "brk", "reset"
  std::optional<std::int64_t> address;
  std::optional<std::int64_t> endAddress;
  std::optional<std::string> condition;
};

struct InspectorUpdateBreakpointParams {
  std::int64_t id = 0;
  std::optional<bool> enabled;
  std::optional<std::string> condition;  // "" removes the condition
};

// Also removeBreakpoint and callLogStop.
struct InspectorTraceStopParams {
  std::int64_t id = 0;
};

struct InspectorTraceStartParams {
  std::string kind;  // "instruction", "io", "irq"
  std::optional<std::string> file;
  std::optional<std::int64_t> maxLines;
  std::optional<bool> unique;
  std::optional<bool> ring;
};

struct InspectorMemoryRangeSpec {
  std::int64_t address = 0;
  std::int64_t length = 0;
};

struct InspectorByteCondition {
  std::int64_t address = 0;
  std::int64_t value = 0;
};

struct InspectorCallLogStartParams {
  std::int64_t address = 0;
  std::optional<std::int64_t> stackBytes;
  std::optional<std::vector<InspectorMemoryRangeSpec>> ranges;
  std::optional<std::vector<InspectorByteCondition>> skip;
  std::optional<std::string> file;
  std::optional<std::int64_t> maxLines;
};

struct InspectorTraceReadParams {
  std::int64_t id = 0;
  std::optional<std::int64_t> from;
  std::optional<std::int64_t> maxLines;
};

struct InspectorCdlSaveParams {
  std::optional<std::string> file;
};

struct InspectorDisassembleParams {
  std::int64_t address = 0;
  std::optional<std::int64_t> count;
};

struct InspectorEventsStartParams {
  std::optional<std::int64_t> maxEvents;
};

struct InspectorEventsGetParams {
  std::optional<std::int64_t> fromFrame;
  std::optional<std::int64_t> maxEvents;
};

// Also the snapshot's parameters.
struct InspectorGetStateParams {
  std::optional<std::string> module;
};

struct InspectorReadMemoryParams {
  std::string space;
  std::int64_t address = 0;
  std::int64_t length = 0;
};

struct InspectorWriteMemoryParams {
  std::string space;
  std::int64_t address = 0;
  std::vector<std::int64_t> bytes;  // each 0 to 255; the handler narrows them
};

struct InspectorResolveParams {
  std::string space;  // "cpu" or "ppu"
  std::int64_t address = 0;
};

// Read from setState's fields and written back in module states.
struct InspectorStateField {
  std::string name;
  std::int64_t value = 0;
  std::optional<std::string> description;
};

struct InspectorSetStateParams {
  std::string module;
  std::vector<InspectorStateField> fields;
};

// Also unwatch.
struct InspectorWatchParams {
  std::string path;  // module, a dot, state item
};

// ---- Elements of results ----

struct InspectorAddressInfo {
  std::string kind;  // "ram", "rom", "register", "none"
  std::optional<std::string> region;
  std::optional<std::int64_t> offset;
  std::string description;
};

struct InspectorBreakpoint {
  std::int64_t id = 0;
  std::string kind;
  std::int64_t address = 0;
  std::int64_t endAddress = 0;  // inclusive
  std::int64_t hits = 0;
  bool enabled = true;
  std::optional<std::string> condition;
};

struct InspectorCallFrame {
  std::string kind;  // "jsr", "irq", "nmi", "brk"
  std::int64_t callAddress = 0;
  std::int64_t targetAddress = 0;
  std::int64_t returnAddress = 0;
  std::int64_t stackPointer = 0;
};

struct InspectorDebugEvent {
  std::int64_t frame = 0;
  std::int64_t scanline = 0;
  std::int64_t dot = 0;
  std::string kind;  // "read", "write", "irq", "nmi", "brk"
  std::int64_t address = 0;
  std::int64_t value = 0;
  std::int64_t pc = 0;
  std::int64_t cycles = 0;
};

struct InspectorDisassembledInstruction {
  std::int64_t address = 0;
  std::string bytes;  // "A9 42"
  std::string text;   // "LDA $0180 = 33"
  bool unofficial = false;
};

struct InspectorMemorySpaceInfo {
  std::string id;
  std::string description;
  std::int64_t size = 0;
  bool writable = false;
};

struct InspectorModuleState {
  std::string module;
  bool writable = false;
  std::vector<InspectorStateField> fields;
};

struct InspectorProfileEntry {
  std::string kind;  // "root", "jsr", "irq", "nmi", "brk"
  std::int64_t address = 0;
  std::int64_t calls = 0;
  std::int64_t inclusiveCycles = 0;
  std::int64_t exclusiveCycles = 0;
};

struct InspectorWatchedValue {
  std::string path;
  std::int64_t value = 0;
};

// ---- Results ----

struct InspectorListSpacesResult {
  std::vector<InspectorMemorySpaceInfo> spaces;
};

// The handler usually leaves data unset and moves the bytes into the written object itself.
struct InspectorReadMemoryResult {
  std::string space;
  std::int64_t address = 0;
  std::int64_t length = 0;
  std::optional<std::vector<std::uint8_t>> data;
};

struct InspectorWriteMemoryResult {
  std::string space;
  std::int64_t address = 0;
  std::int64_t written = 0;
};

struct InspectorResolveResult {
  InspectorAddressInfo target;
};

struct InspectorGetStateResult {
  std::vector<InspectorModuleState> states;
};

struct InspectorSnapshotResult {
  std::int64_t cycles = 0;
  std::vector<InspectorModuleState> states;
  std::vector<InspectorBreakpoint> breakpoints;
  std::vector<InspectorWatchedValue> watches;
};

struct InspectorSetStateResult {
  InspectorModuleState state;
};

struct InspectorWatchResult {
  InspectorWatchedValue watch;
};

struct InspectorDisassembleResult {
  std::vector<InspectorDisassembledInstruction> instructions;
};

struct InspectorCdlStartResult {
  std::int64_t size = 0;
};

struct InspectorCdlStopResult {
  std::int64_t size = 0;
  std::int64_t codeBytes = 0;
  std::int64_t dataBytes = 0;
};

struct InspectorCdlSaveResult {
  std::string file;
  std::int64_t size = 0;
  std::int64_t codeBytes = 0;
  std::int64_t dataBytes = 0;
};

// Also callLogStart.
struct InspectorTraceStartResult {
  std::int64_t id = 0;
};

// Also callLogStop.
struct InspectorTraceStopResult {
  std::string file;
  std::int64_t lines = 0;
  bool truncated = false;
};

struct InspectorTraceReadResult {
  std::int64_t first = 0;
  std::int64_t total = 0;
  std::int64_t oldest = 0;
  bool truncated = false;
  std::vector<std::string> lines;
};

// Also updateBreakpoint.
struct InspectorAddBreakpointResult {
  InspectorBreakpoint breakpoint;
};

struct InspectorListBreakpointsResult {
  std::vector<InspectorBreakpoint> breakpoints;
};

struct InspectorClearBreakpointsResult {
  std::int64_t removed = 0;
};

struct InspectorCallStackResult {
  std::vector<InspectorCallFrame> frames;  // innermost first
};

// Also profilerStop.
struct InspectorProfilerGetResult {
  bool active = false;
  std::int64_t totalCycles = 0;
  std::vector<InspectorProfileEntry> entries;
};

struct InspectorEventsGetResult {
  bool active = false;
  std::int64_t frame = 0;
  std::int64_t dropped = 0;
  std::vector<InspectorDebugEvent> events;
};

// Four bytes per colour, R, G, B, A.
struct InspectorGetPaletteResult {
  std::int64_t count = 0;
  std::optional<std::vector<std::uint8_t>> data;
};

// Payload of "inspector.stateChanged".
struct InspectorStateChangedEvent {
  std::string path;
  std::int64_t oldValue = 0;
  std::int64_t newValue = 0;
  std::int64_t cycles = 0;
};

}  // namespace velbra::contracts::inspector
