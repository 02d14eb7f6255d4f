#pragma once
// A printer port that is always ready and records every byte it is sent; `attached` says
// whether a printer is behind it.

#include <cstdint>
#include <vector>

#include "contracts/hardware/printer.hpp"

namespace velbra::testsupport {

class RecordingParallelPort final : public contracts::hardware::ParallelPort {
 public:
  void data(std::uint8_t byte) override { bytes.push_back(byte); }
  void strobeN(bool) override {}
  void selectN(bool) override {}
  void lineFeedN(bool) override {}
  void reset(bool) override {}
  bool ack() const override { return true; }
  bool paperOut() const override { return false; }
  bool select() const override { return true; }
  bool error() const override { return false; }
  bool busyN() const override { return true; }
  void initialize() override {}
  bool isAttached() const override { return attached; }

  bool attached = true;
  std::vector<std::uint8_t> bytes;
};

}  // namespace velbra::testsupport
