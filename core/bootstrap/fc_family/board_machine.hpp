#pragma once
// The base of the learning machines built on the FC board (SB97, Yuxing, BBK, Bung, Pyramid):
// the Machine and debugger operations that only hand on to the board, the joypads, the power
// flag that gates running and stepping, the memory spaces and the "cpu", "ppu" and "board"
// state modules. A machine names its board's stores and answers for its bus addresses and its
// "board" module.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bootstrap/fc_board/fc_board.hpp"
#include "bootstrap/fc_family/board_machine_support.hpp"
#include "bootstrap/fc_family/board_spaces.hpp"
#include "bootstrap/machine_debug/debug_kit_face.hpp"
#include "contracts/hardware/machine.hpp"

namespace velbra::bootstrap::fc_family {

class BoardMachine : public contracts::hardware::Machine,
                     protected BoardOwner,
                     public DebugKitFace {
 public:
  // CartridgeHost: the board's joypads.
  std::int32_t controllerPortCount() const override {
    return static_cast<std::int32_t>(board_.joypadCount());
  }
  // "hardware.portNotFound" with the machine's message past its joypads.
  void setPad(std::uint32_t port, std::uint8_t buttons) override;

  // Machine
  bool isPowered() const override { return powered_; }
  void runMasterCycles(std::int64_t n) override {
    if (powered_) board_.runMasterCycles(n);
  }
  void runFrame() override {
    if (!powered_) return;
    beforeFrame();
    board_.runFrame();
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
  // The input port's devices that hide a controller (none on a board without port devices).
  std::vector<contracts::hardware::PadOccupant> padOccupants() const override {
    return board_.chip().inputPort().padOccupants();
  }

  // Views for tools and tests.
  const logic::hardware::Ppu2c02& ppu() const { return board_.ppu(); }
  const logic::hardware::Apu2a03& apu() const { return board_.chip().apu(); }
  logic::hardware::CpuBus16& cpuBus() { return board_.cpuBus(); }

  // MachineDebugger (the debug kit's operations come from DebugKitFace)
  std::vector<contracts::hardware::MemorySpace> listSpaces() const override {
    return spaces_.list();
  }
  void readMemory(std::string_view space, std::uint32_t address,
                  std::span<std::uint8_t> out) override {
    spaces_.read(space, address, out);
  }
  void writeMemory(std::string_view space, std::uint32_t address,
                   std::span<const std::uint8_t> bytes) override {
    spaces_.write(space, address, bytes);
  }
  std::vector<std::string> stateModules() const override { return {"cpu", "ppu", "board"}; }
  std::vector<contracts::hardware::StateField> getState(std::string_view module) override;
  // Only "cpu" is written; "ppu" and "board" are read-only.
  void setState(std::string_view module,
                const std::vector<contracts::hardware::StateField>& fields) override;

 protected:
  BoardMachine(FcBoardConfig config, const char* portMessage)
      : BoardOwner(std::move(config)), DebugKitFace(board_.debugKit()), portMessage_(portMessage) {}

  // Before each frame runFrame runs: a machine hands its queued host keys over here.
  virtual void beforeFrame() {}

  // The "ppu" module and the "board" module.
  virtual std::vector<contracts::hardware::StateField> ppuState() const {
    return board_.pictureState();
  }
  virtual std::vector<contracts::hardware::StateField> boardState() = 0;
  // The sound unit's samples so far (brought up to now while powered), which the machine then
  // mixes its own sources into.
  void takeChipSound(std::vector<float>& samples) {
    if (powered_) board_.catchUpSound();
    board_.chip().apu().takeSamples(samples);
  }

  bool powered_ = false;
  BoardSpaces spaces_{board_};  // the machine names its board's stores once the board is built

 private:
  const char* portMessage_;
};

}  // namespace velbra::bootstrap::fc_family
