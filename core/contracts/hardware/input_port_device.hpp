#pragma once
// A device on the FC's $4016/$4017 input port: keyboards, mice, tape and printer lines.

#include <cstdint>
#include <optional>

#include "contracts/hardware/bus.hpp"

namespace velbra::contracts::hardware {

struct PadOccupancy {
  std::uint32_t port = 0;  // 0 = $4016, 1 = $4017
  std::uint8_t kind = 0;   // 0 printer, 1 mouse
  bool occupies = false;
  bool operator==(const PadOccupancy&) const = default;
};

// A controller port taken over by an input-port device, as the machine reports it.
struct PadOccupant {
  std::uint32_t port = 0;
  std::uint8_t kind = 0;
  bool operator==(const PadOccupant&) const = default;
};

class InputPortDevice {
 public:
  virtual ~InputPortDevice() = default;
  // Every CPU write to $4016 and $4017; each device reacts only to its own addresses.
  virtual void writeLines(std::uint16_t address, std::uint8_t value) = 0;
  // The device's contribution to a read of $4016 or $4017.
  virtual BusValue readLines(std::uint16_t address) = 0;
  // Empty for devices that never take over a controller port.
  virtual std::optional<PadOccupancy> padOccupancy() const = 0;
};

}  // namespace velbra::contracts::hardware
