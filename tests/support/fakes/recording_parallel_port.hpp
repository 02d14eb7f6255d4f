#pragma once
// A printer port whose status lines a test sets (by default ready, selected, attached) and which
// records what it is sent: the data bytes, the strobe levels, and the select, line-feed and reset
// levels in order as "S1", "L0", "R1"...

#include <cstdint>
#include <string>
#include <vector>

#include "contracts/hardware/printer.hpp"

namespace velbra::testsupport {

class RecordingParallelPort : public contracts::hardware::ParallelPort {
 public:
  void data(std::uint8_t byte) override { bytes.push_back(byte); }
  void strobeN(bool level) override { strobes.push_back(level); }
  void selectN(bool level) override { controls.push_back(level ? "S1" : "S0"); }
  void lineFeedN(bool level) override { controls.push_back(level ? "L1" : "L0"); }
  void reset(bool level) override { controls.push_back(level ? "R1" : "R0"); }
  bool ack() const override { return ackLine; }
  bool paperOut() const override { return paperOutLine; }
  bool select() const override { return selectLine; }
  bool error() const override { return errorLine; }
  bool busyN() const override { return busyNLine; }
  void initialize() override { ++initializations; }
  bool isAttached() const override { return attached; }

  bool ackLine = true, paperOutLine = false, selectLine = true, errorLine = false;
  bool busyNLine = true, attached = true;
  std::vector<std::uint8_t> bytes;
  std::vector<bool> strobes;
  std::vector<std::string> controls;
  int initializations = 0;
};

}  // namespace velbra::testsupport
