#pragma once
// The one access probe a CPU bus carries while the debugger needs accesses: it hands each
// access to the breakpoint table, the access recordings and the event log, and lets debugger
// accesses pass unseen.

#include <cstdint>

#include "contracts/hardware/bus.hpp"
#include "logic/machine_debug/breakpoint_table.hpp"
#include "logic/machine_debug/recording_set.hpp"

namespace velbra::logic::machine_debug {

class ProbeHub final : public contracts::hardware::AccessProbe {
 public:
  ProbeHub(BreakpointTable& breakpoints, RecordingSet& recordings, const bool& eventLogActive,
           contracts::hardware::AccessProbe& eventProbe)
      : breakpoints_(breakpoints),
        recordings_(recordings),
        eventLogActive_(eventLogActive),
        eventProbe_(eventProbe) {}

  void onAccess(std::int32_t kind, std::uint16_t address, std::uint8_t value) override {
    if (!muteBreakpoints && breakpoints_.enabledAccess() != 0) {
      breakpoints_.onAccess(kind, address, value);
    }
    if (muteRecording) return;
    if (recordings_.hasIoRecording()) recordings_.onAccess(kind, address, value);
    if (eventLogActive_) eventProbe_.onAccess(kind, address, value);
  }

  // Whether anything wants accesses at all.
  bool needed() const {
    return breakpoints_.enabledAccess() != 0 || recordings_.hasIoRecording() || eventLogActive_;
  }

  bool muteBreakpoints = false;
  bool muteRecording = false;

 private:
  BreakpointTable& breakpoints_;
  RecordingSet& recordings_;
  const bool& eventLogActive_;
  contracts::hardware::AccessProbe& eventProbe_;
};

}  // namespace velbra::logic::machine_debug
