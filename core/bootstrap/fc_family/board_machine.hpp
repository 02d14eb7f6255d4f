#pragma once
// The base of the learning machines built on the FC board (SB97, Yuxing, BBK, Bung, Pyramid):
// the Machine and debugger operations that only hand on to the board, and the power flag that
// gates running and stepping.

#include <cstdint>
#include <utility>
#include <vector>

#include "bootstrap/fc_board/fc_board.hpp"
#include "bootstrap/fc_family/board_machine_support.hpp"
#include "bootstrap/machine_debug/debug_kit_face.hpp"
#include "contracts/hardware/machine.hpp"

namespace velbra::bootstrap::fc_family {

class BoardMachine : public contracts::hardware::Machine,
                     protected BoardOwner,
                     public DebugKitFace {
 public:
  bool isPowered() const override { return powered_; }
  void runMasterCycles(std::int64_t n) override {
    if (powered_) board_.runMasterCycles(n);
  }
  void runFrame() override {
    if (powered_) board_.runFrame();
  }
  contracts::hardware::StepResult step(contracts::hardware::StepUnit unit, std::uint64_t count,
                                       bool stopAtBreakpoints) override {
    if (!powered_) return {};
    return board_.step(unit, count, stopAtBreakpoints);
  }
  contracts::hardware::PpuFrame frame() const override { return board_.ppu().frame(); }
  contracts::hardware::CpuRegisters cpuRegisters() const override {
    return board_.cpu().registers();
  }
  contracts::hardware::MasterClock& clock() override { return board_.scheduler(); }
  contracts::hardware::CartridgeSlot& cartridgeSlot() override { return board_.slot(); }
  contracts::hardware::IrqOutput& irqOutput() override { return board_.cartridgeIrq(); }
  contracts::hardware::MachineDebugger* debugger() override { return this; }
  std::vector<std::uint8_t> palette() const override { return board_.palette(); }

 protected:
  explicit BoardMachine(FcBoardConfig config)
      : BoardOwner(std::move(config)), DebugKitFace(board_.debugKit()) {}

  bool powered_ = false;
};

}  // namespace velbra::bootstrap::fc_family
