#pragma once
// Bus devices, buses and the access probe of the debugger.

#include <cstdint>

namespace velbra::contracts::hardware {

// A device's answer: the bits set in drivenMask are driven; the rest stay open bus.
// Four bytes, so that a device read returns it in one register with no packing.
struct alignas(4) BusValue {
  std::uint8_t value = 0;
  std::uint8_t drivenMask = 0;
  // The read changed nothing but the device's own registers: it ran no other device, queued,
  // moved or rang no event and set no line. A hint for the CPU's run hook (see
  // BasicCpu6502::RunHook), not part of the value.
  bool quiet = false;
  bool operator==(const BusValue& other) const {
    return value == other.value && drivenMask == other.drivenMask;
  }
};

inline constexpr BusValue kUndriven{0, 0};

inline constexpr BusValue driven(std::uint8_t value) {
  return BusValue{value, 0xFF};
}

// Devices receive the full (masked) bus address, not an offset within their range.
class BusDevice {
 public:
  virtual ~BusDevice() = default;
  virtual BusValue read(std::uint16_t address) = 0;
  virtual void write(std::uint16_t address, std::uint8_t value) = 0;
  // What a read would give, with no side effect.
  virtual BusValue peek(std::uint16_t address) = 0;
  // Asked after a read of `address`: a master time before which, while nothing else reaches
  // the device, every further read of it gives what the last one gave, and a run of them
  // leaves the device as the run's last read alone does. A CPU waiting on a flag may then pass
  // over all but the last of such reads (BasicCpu6502::runPolls). kNoRepeat promises nothing.
  static constexpr std::int64_t kNoRepeat = INT64_MIN;
  virtual std::int64_t repeatReadsUntil(std::uint16_t /*address*/) { return kNoRepeat; }
};

class Device : public BusDevice {
 public:
  virtual void reset(bool hard) = 0;
};

class Bus {
 public:
  virtual ~Bus() = default;
  virtual std::uint8_t read(std::uint16_t address) = 0;
  virtual void write(std::uint16_t address, std::uint8_t value) = 0;
  virtual void mount(std::uint16_t first, std::uint16_t last, BusDevice* device) = 0;
};

// The two kinds exist so that a chip's constructor says which bus it expects.
class CpuBus : public Bus {};
class PpuBus : public Bus {};

enum AccessKind : std::int32_t { kAccessRead = 0, kAccessWrite = 1 };

class AccessProbe {
 public:
  virtual ~AccessProbe() = default;
  virtual void onAccess(std::int32_t kind, std::uint16_t address, std::uint8_t value) = 0;
};

}  // namespace velbra::contracts::hardware
