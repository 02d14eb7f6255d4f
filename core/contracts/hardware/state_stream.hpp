#pragma once
// The byte stream of saved machine states: tagged sections of little-endian fields with no
// gaps. Writers append to a byte vector; StateReader reads the same fields back and raises
// "hardware.stateCorrupt" on anything that does not fit.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/hardware/scheduler.hpp"
#include "shared/core_error.hpp"

namespace velbra::contracts::hardware {

using StateBytes = std::vector<std::uint8_t>;

// A four-character tag as the reader compares it: first character in the lowest byte.
constexpr std::uint32_t stateTag(const char (&tag)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[0])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[3])) << 24;
}

void appendByte(StateBytes& out, std::uint32_t value);
void appendBool(StateBytes& out, bool value);
void appendU16(StateBytes& out, std::uint16_t value);
void appendU32(StateBytes& out, std::uint32_t value);
void appendU64(StateBytes& out, std::uint64_t value);
void appendBytes(StateBytes& out, std::span<const std::uint8_t> bytes);
// Each value as appendU32 writes it, in one pass (frame buffers).
void appendU32Array(StateBytes& out, std::span<const std::uint32_t> values);
void appendString(StateBytes& out, std::string_view text);
void appendTag(StateBytes& out, const char (&tag)[5]);
// Presence byte, then id, time and tag of the pending event; 0 alone when none is pending.
void appendEvent(StateBytes& out, const Scheduler& scheduler, EventId id);

shared::CoreError stateCorruptError(std::string message);

// The latest master-clock time a saved state may carry: about 1,700 years of FC time, and far
// enough below the signed 64-bit limit that any bounded offset added to it cannot overflow.
inline constexpr MasterTime kMaxStateTime = MasterTime{1} << 60;
// Refuses, with "状态里的时间超出合理范围", a time outside [earliest, kMaxStateTime].
void checkStateTime(MasterTime time, MasterTime earliest = 0);

class StateReader {
 public:
  StateReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit StateReader(std::span<const std::uint8_t> bytes)
      : StateReader(bytes.data(), bytes.size()) {}

  std::uint8_t readU8();
  bool readBool() { return readU8() != 0; }
  std::uint16_t readU16();
  std::uint32_t readU32();
  std::uint64_t readU64();
  std::vector<std::uint8_t> readBlob();
  void readBytes(std::span<std::uint8_t> destination);
  void readU32Array(std::span<std::uint32_t> destination);
  void skip(std::size_t count) {
    need(count);
    position_ += count;
  }
  std::string readString();
  void expectTag(const char (&tag)[5]);
  std::uint32_t readCount(std::uint32_t max);
  // Re-inserts a saved pending event with its saved id; returns the id, or 0 when none.
  EventId restoreEvent(Scheduler& scheduler, EventListener& listener);

  std::size_t position() const { return position_; }
  std::size_t size() const { return size_; }
  std::size_t remaining() const { return size_ - position_; }

 private:
  void need(std::size_t count) const;

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

}  // namespace velbra::contracts::hardware
