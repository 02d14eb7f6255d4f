#pragma once
// The cassette connection of the FC-family machines on the $4016 port: bit 1 reads the tape
// line, bit 0 writes it. On the FC the input is gated by bit 2 of the last $4016 write.

#include <cstdint>

#include "contracts/hardware/input_port_device.hpp"
#include "contracts/hardware/state_stream.hpp"
#include "contracts/hardware/tape.hpp"

namespace velbra::bootstrap::hardware {

class TapePort final : public contracts::hardware::InputPortDevice {
 public:
  // gated: the FC's input gate (true); the Yuxing machine always shows the tape level.
  TapePort(contracts::hardware::TapeLine& tape, bool gated) : tape_(&tape), gated_(gated) {}

  void writeLines(std::uint16_t address, std::uint8_t value) override;
  contracts::hardware::BusValue readLines(std::uint16_t address) override;
  std::optional<contracts::hardware::PadOccupancy> padOccupancy() const override {
    return std::nullopt;
  }

  std::uint8_t gateLatch() const { return gateLatch_; }
  // "TAPE" section: the gate latch.
  void saveState(contracts::hardware::StateBytes& out) const;
  void loadState(contracts::hardware::StateReader& in);

 private:
  contracts::hardware::TapeLine* tape_;
  bool gated_;
  std::uint8_t gateLatch_ = 0;
};

}  // namespace velbra::bootstrap::hardware
