#pragma once
// A machine that logs what the input side does to it, and a runtime that runs its jobs at
// once on the calling thread against such a machine.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "contracts/hardware/machine.hpp"
#include "contracts/runtime/runtime_service.hpp"

namespace velbra::testsupport {

class LoggingMachine final : public contracts::hardware::Machine {
 public:
  // "pad 0 = 2", "key KeyA down"
  std::vector<std::string> log;
  std::int32_t ports = 2;
  bool powered = true;
  bool ownsKeyboard = false;

  std::int32_t controllerPortCount() const override { return ports; }
  void setPad(std::uint32_t port, std::uint8_t buttons) override {
    log.push_back("pad " + std::to_string(port) + " = " + std::to_string(buttons));
  }
  void sendInput(const contracts::hardware::InputEvent* event) override {
    if (const auto* key = std::get_if<contracts::hardware::KeyInput>(event)) {
      log.push_back("key " + key->code + (key->down ? " down" : " up"));
    } else {
      log.push_back("other input");
    }
  }
  bool capturesKeyboard() const override { return ownsKeyboard; }
  bool isPowered() const override { return powered; }

  void powerOn() override { powered = true; }
  void powerOff() override { powered = false; }
  void reset() override {}
  void runMasterCycles(std::int64_t) override {}
  void runFrame() override {}
  contracts::hardware::PpuFrame frame() const override { return {}; }
  double framesPerSecond() const override { return 60.0; }
  void collectAudio(std::vector<float>& samples) override { samples.clear(); }
  contracts::hardware::CpuRegisters cpuRegisters() const override { return {}; }
  contracts::hardware::MasterClock& clock() override { throw std::logic_error("no clock"); }
  contracts::hardware::CartridgeSlot& cartridgeSlot() override { throw std::logic_error("no slot"); }
  contracts::hardware::IrqOutput& irqOutput() override { throw std::logic_error("no irq"); }
  contracts::hardware::MachineDebugger* debugger() override { return nullptr; }
};

// Jobs run at once on the caller's thread; what the input service asks is logged.
class FakeRuntime final : public contracts::runtime::RuntimeService {
 public:
  std::shared_ptr<LoggingMachine> machine;  // none: no machine assembled
  std::vector<contracts::hardware::InputEvent> sent;
  std::vector<std::string> calls;

  void sendInput(contracts::hardware::InputEvent event) override { sent.push_back(std::move(event)); }
  bool useMachine(const std::function<void(contracts::hardware::Machine&)>& use) override {
    if (!machine) return false;
    use(*machine);
    return true;
  }
  std::uint32_t padPortCount() override {
    return machine ? static_cast<std::uint32_t>(machine->ports) : 0;
  }
  void setPadButtons(std::uint32_t port, std::uint8_t buttons) override {
    calls.push_back("setPadButtons " + std::to_string(port) + " " + std::to_string(buttons));
  }
  void setFamilyKeyboard(bool attached) override {
    calls.push_back(std::string("setFamilyKeyboard ") + (attached ? "true" : "false"));
  }

  contracts::runtime::RuntimeStatus state() const override { return {}; }
  std::optional<contracts::runtime::CartridgeSummary> cartridge() const override { return {}; }
  contracts::runtime::RuntimeState powerOn(bool) override { return unused<contracts::runtime::RuntimeState>(); }
  contracts::runtime::RuntimeState powerOff() override { return unused<contracts::runtime::RuntimeState>(); }
  contracts::runtime::RuntimeState reset(contracts::runtime::ResetKind,
                                         const std::vector<std::string>&) override {
    return unused<contracts::runtime::RuntimeState>();
  }
  contracts::runtime::RuntimeState pause() override { return unused<contracts::runtime::RuntimeState>(); }
  contracts::runtime::RuntimeState resume() override { return unused<contracts::runtime::RuntimeState>(); }
  contracts::runtime::CartridgeInsertionResult insertCartridge(contracts::runtime::CartridgeInsertion) override {
    return unused<contracts::runtime::CartridgeInsertionResult>();
  }
  contracts::runtime::RuntimeState ejectCartridge() override { return unused<contracts::runtime::RuntimeState>(); }
  contracts::runtime::RuntimeState bootMachine(contracts::runtime::MachineBoot) override {
    return unused<contracts::runtime::RuntimeState>();
  }
  void saveState(const std::string&) override { unused<int>(); }
  contracts::runtime::RuntimeState loadState(const std::string&) override {
    return unused<contracts::runtime::RuntimeState>();
  }
  void runOnSimulation(const std::function<void()>&) override { unused<int>(); }
  void setInputHook(std::shared_ptr<contracts::runtime::InputHook>) override { unused<int>(); }
  void setMachineRomSource(contracts::runtime::MachineRomSource) override { unused<int>(); }
  void setColorSwitch(bool) override { unused<int>(); }
  void inputDevicesChanged() override { unused<int>(); }
  void setHideStartupFrames(bool) override { unused<int>(); }
  void setFrameEvents(std::uint32_t) override { unused<int>(); }
  std::shared_future<contracts::runtime::RunOutcome> startRun(contracts::runtime::RunQuota) override {
    return unused<std::shared_future<contracts::runtime::RunOutcome>>();
  }
  contracts::runtime::SpeedSetting setSpeed(contracts::runtime::SpeedSetting) override {
    return unused<contracts::runtime::SpeedSetting>();
  }
  void cancelRun() override { unused<int>(); }
  contracts::runtime::FrameImage captureFrame() override { return unused<contracts::runtime::FrameImage>(); }
  contracts::runtime::StepOutcome step(contracts::hardware::StepUnit, std::int64_t) override {
    return unused<contracts::runtime::StepOutcome>();
  }
  void inspect(const std::function<void(contracts::runtime::DebugContext&)>&) override { unused<int>(); }
  void setObserver(std::function<void(contracts::runtime::DebugContext&)>) override { unused<int>(); }

 private:
  template <class T>
  [[noreturn]] T unused() {
    throw std::logic_error("the input side does not use this runtime call");
  }
};

}  // namespace velbra::testsupport
