#pragma once
// Runs the emulated machine from the main window: power, pause, reset, speed, sound, the
// cartridge and the machine model, the display preferences the screen follows, the Family BASIC
// keyboard and typing the clipboard into the machine. It holds a copy of what the core last
// reported, refreshes it on core events and after every action, and composes the RuntimeView
// from it; the machine's own state stays in the core. UI thread only.
//
// The debug-driven mark: a debugging client runs the machine in bounded runs that each end
// paused; while such runs follow one another (a "run" or "runEnded" change less than 800 ms ago)
// the window keeps showing a running machine.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/request_broker.hpp"
#include "velbra/shell/contracts/runtime_model.hpp"
#include "velbra/shell/contracts/shell_api.hpp"
#include "velbra/shell/contracts/shell_state.hpp"
#include "velbra/shell/logic/controller_frame.hpp"
#include "velbra/shell/logic/runtime/runtime_status.hpp"

namespace velbra::win32::logic {

// The speed steps of the speed commands and menu, in percent.
inline constexpr std::int32_t kSpeedSteps[] = {100, 200, 300, 400, 500, 600};
std::optional<std::int32_t> nextSpeedStep(std::int32_t current);
std::optional<std::int32_t> previousSpeedStep(std::int32_t current);

// none, noMachine, off, paused or running, from the last status alone.
contracts::RunState statusRunState(const std::optional<RuntimeStatus>& status);

// What the power button does now.
enum class PowerAction : std::int32_t { powerOff = 0, powerOn = 1, boot = 2, nothing = 3 };
PowerAction powerAction(const std::optional<RuntimeStatus>& status, const std::string& machine,
                        const std::vector<MachineEntry>& machines);

class RuntimeController final : public contracts::RuntimeModel {
 public:
  using ClipboardReader = std::function<std::optional<std::string>()>;

  RuntimeController(contracts::RequestBroker& broker, contracts::CoreGateway& gateway,
                    contracts::ShellStateService& shellState);
  ~RuntimeController() override;
  RuntimeController(const RuntimeController&) = delete;
  RuntimeController& operator=(const RuntimeController&) = delete;

  // RuntimeModel.
  contracts::RuntimeView view() override;
  void powerToggle() override;
  void pauseToggle() override;
  void softReset() override;
  void hardReset() override;
  void setVolume(std::int32_t percent) override;
  void toggleMute() override;
  void setFocusHandler(std::function<void()> handler) override;
  void releaseMouse() override;
  void setReleaseMouseHandler(std::function<void()> handler) override;
  std::function<void()> subscribe(std::function<void()> listener) override;

  // Follows the core and sends the full refresh; returns the detach function.
  std::function<void()> attach(contracts::ShellApi& shell);
  void setClipboardReader(ClipboardReader reader);

  // Actions of the run modules.
  void openCartridge();
  void openDroppedCartridge(std::uint64_t droppedId);
  void openRecent(std::int64_t id);
  void ejectCartridge();
  void chooseMachine(const std::string& id);
  // A soft reset while the core holds these keys (the learning machines' key combinations).
  void softResetHolding(const std::string& title, const std::vector<std::string>& keys);
  void setSpeed(std::int32_t percent);
  void speedUp();
  void speedDown();
  void toggleColor();
  void setScreenColor(contracts::ScreenColor color);
  void toggleFamilyKeyboard();
  // Types the clipboard into the machine; while a typing runs, stops it instead.
  void typeClipboardText();
  void toggleShowFps();

  // Queries of the run modules.
  contracts::RuntimeControls controls() const;
  bool isDebugDriven() const;
  contracts::RunState displayRunState() const;
  // A status is known, with a machine that is powered.
  bool poweredMachine() const;
  std::string powerTitle() const;
  std::string pauseTitle() const;
  std::int32_t currentSpeed() const;
  bool isCurrentSpeed(std::int32_t percent) const;
  const std::optional<RuntimeStatus>& status() const { return status_; }
  const std::string& machine() const { return machine_; }
  const std::vector<MachineEntry>& machines() const { return machines_; }
  const std::vector<RecentCartridge>& recent() const { return recent_; }
  bool muted() const { return muted_; }
  bool familyKeyboardConnected() const { return familyKeyboardConnected_; }
  bool showFps() const;

 private:
  void perform(std::string title, std::string method, nlohmann::json params,
               bool refreshRecentAfter);
  void handleEvent(const std::string& name, const nlohmann::json& payload);
  void onCoreStatus(const contracts::CoreStatus& status);
  void onStateChanged(const nlohmann::json& payload);
  void refreshAll();
  void refreshStatus();
  void refreshRecent();
  void refreshMachines();
  void refreshVolume();
  void refreshSettings();
  void refreshFamilyKeyboard();
  void applySetting(const std::string& id, const nlohmann::json& value);
  void applySavedSpeed();
  void adjustSound(nlohmann::json params);
  void applyVolumeReply(const nlohmann::json& result);
  void markDebugDriven();
  void clearDebugDriven();
  void setMachine(const std::string& id);
  void bootMachine(const std::string& id);
  void saveShellState(const std::function<void(contracts::ShellState&)>& change);
  void notifySubscribers() { frame_.notifySubscribers(); }

  contracts::ShellStateService& shellState_;
  ControllerFrame frame_;
  std::optional<RuntimeStatus> status_;
  std::vector<RecentCartridge> recent_;
  std::vector<MachineEntry> machines_;
  std::string machine_ = "fc";
  std::int32_t volume_ = 100;
  bool muted_ = false;
  bool familyKeyboardConnected_ = false;
  std::int32_t resetSerial_ = 0;
  contracts::DisplaySettings display_;
  RefreshGeneration statusGeneration_;
  RefreshGeneration volumeGeneration_;
  std::function<void()> focusHandler_;
  std::function<void()> releaseMouseHandler_;
  ClipboardReader clipboardReader_;
  bool typingActive_ = false;
  bool debugDriven_ = false;
  std::uint32_t debugTimer_ = 0;
};

}  // namespace velbra::win32::logic
