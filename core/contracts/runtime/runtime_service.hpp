#pragma once
// The one door to the running machine. Every operation but state, cartridge, sendInput,
// setHideStartupFrames and setFrameEvents is carried out on the simulation thread while the
// caller waits; none may be called from the simulation thread itself. Once the runtime is
// stopping they fail with "core.unavailable".

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contracts/hardware/debug_records.hpp"
#include "contracts/hardware/input.hpp"
#include "contracts/hardware/machine.hpp"
#include "contracts/runtime/debug_context.hpp"
#include "contracts/runtime/input_hook.hpp"
#include "contracts/runtime/runtime_records.hpp"

namespace velbra::contracts::runtime {

using MachineRomSource = std::function<std::optional<MachineRom>(const std::string& model)>;

class RuntimeService {
 public:
  virtual ~RuntimeService() = default;

  // A copy of the last published status; never waits for the simulation thread.
  virtual RuntimeStatus state() const = 0;
  virtual std::optional<CartridgeSummary> cartridge() const = 0;

  virtual RuntimeState powerOn(bool resume) = 0;
  virtual RuntimeState powerOff() = 0;
  virtual RuntimeState reset(ResetKind kind, const std::vector<std::string>& holdKeys) = 0;
  virtual RuntimeState pause() = 0;
  virtual RuntimeState resume() = 0;
  virtual CartridgeInsertionResult insertCartridge(CartridgeInsertion insertion) = 0;
  virtual RuntimeState ejectCartridge() = 0;
  virtual RuntimeState bootMachine(MachineBoot boot) = 0;
  // False without a machine.
  virtual bool useMachine(const std::function<void(hardware::Machine&)>& use) = 0;
  virtual void saveState(const std::string& name) = 0;
  virtual RuntimeState loadState(const std::string& name) = 0;
  // Runs even without a machine.
  virtual void runOnSimulation(const std::function<void()>& work) = 0;
  // Queued without waiting.
  virtual void sendInput(hardware::InputEvent event) = 0;
  virtual void setInputHook(std::shared_ptr<InputHook> hook) = 0;
  virtual void setMachineRomSource(MachineRomSource source) = 0;
  virtual void setFamilyKeyboard(bool attached) = 0;
  virtual void setColorSwitch(bool on) = 0;
  virtual void inputDevicesChanged() = 0;
  // Stored at once; the simulation thread reads them at its next use.
  virtual void setHideStartupFrames(bool hide) = 0;
  virtual void setFrameEvents(std::uint32_t frames) = 0;
  // Returns at once; the future completes when the run ends.
  virtual std::shared_future<RunOutcome> startRun(RunQuota quota) = 0;
  // Returns the applied setting.
  virtual SpeedSetting setSpeed(SpeedSetting setting) = 0;
  virtual void cancelRun() = 0;
  // 0 without a machine.
  virtual std::uint32_t padPortCount() = 0;
  // Ignored for a port not below padPortCount.
  virtual void setPadButtons(std::uint32_t port, std::uint8_t buttons) = 0;
  virtual FrameImage captureFrame() = 0;
  virtual StepOutcome step(hardware::StepUnit unit, std::int64_t count) = 0;
  virtual void inspect(const std::function<void(DebugContext&)>& work) = 0;
  // An empty function removes the observer.
  virtual void setObserver(std::function<void(DebugContext&)> observer) = 0;
};

}  // namespace velbra::contracts::runtime
