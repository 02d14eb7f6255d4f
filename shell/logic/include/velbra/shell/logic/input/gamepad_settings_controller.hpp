#pragma once
// Behind the gamepad settings dialog: edits the core's two player slots (keyboard keys and one
// physical pad's inputs per player) and captures a new binding from the next key press, or from
// the next button or axis push of the player's pad measured against what was held when the
// capture began. The slots change only from the core's replies and its "input.bindingsChanged".
// UI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/gamepad_settings_model.hpp"
#include "velbra/shell/contracts/gamepad_state.hpp"
#include "velbra/shell/contracts/request_broker.hpp"
#include "velbra/shell/contracts/shell_api.hpp"
#include "velbra/shell/logic/controller_frame.hpp"
#include "velbra/shell/logic/input/pad_bindings.hpp"

namespace velbra::win32::logic {

class GamepadSettingsController final : public contracts::GamepadSettingsModel {
 public:
  static constexpr unsigned kCapturePollMs = 16;
  static constexpr unsigned kIdlePollMs = 500;

  GamepadSettingsController(contracts::RequestBroker& broker, contracts::CoreGateway& gateway,
                            contracts::GamepadReader& reader);

  std::function<void()> attach(contracts::ShellApi& shell);
  void detach();

  contracts::GamepadSettingsView view() override;
  void selectPlayer(int player) override;
  void setSource(int player, int source) override;
  void beginCapture(int player, const std::string& button) override;
  void clearButton(int player) override;
  void setPad(int player, const std::string& padKey) override;
  void reset() override;
  void cancelCapture() override;
  bool captureKey(const std::string& code) override;
  bool isCapturingKey() override;
  void pollGamepads() override;
  unsigned int pollInterval() override;
  std::function<void()> subscribe(std::function<void()> listener) override;

 private:
  struct PlayerState {
    int source = 0;  // 0 the keyboard bindings, else the pad's
    std::string pendingButton;
  };
  struct Capture {
    bool gamepad = false;
    int player = 0;
    std::string button;
    PadRef pad;  // gamepad captures only
    bool waitRelease = false;
  };

  void load();
  void apply(const std::vector<PadSlot>& slots);
  void onLoadReply(const contracts::CoreReply& reply);
  void onBindingsReply(const contracts::CoreReply& reply);
  void onCoreEvent(const std::string& name, const nlohmann::json& payload);
  void onCoreStatus(const contracts::CoreStatus& status);
  void takeSlots(std::vector<PadSlot> slots);
  void clearCapture();
  void takeBaseline();
  bool validPlayer(int player) const;
  bool captureMatches(int player) const;
  bool padConnected(const PadGamepadAssignment& assignment) const;
  std::optional<std::string> bindingText(int player, const std::string& button) const;
  contracts::GamepadPlayerView playerView(int player) const;
  void notify() { frame_.notifySubscribers(); }

  ControllerFrame frame_;
  contracts::GamepadReader& reader_;
  RefreshGeneration loadGeneration_;
  int state_ = 0;  // 0 not loaded, 1 loaded, 2 load failed
  std::string errorText_;
  std::vector<PadSlot> slots_;
  std::vector<PlayerState> players_;
  int selectedPlayer_ = 0;
  std::optional<Capture> capture_;
  std::optional<PadBaseline> baseline_;
  std::vector<contracts::GamepadState> lastReading_;
  std::vector<PadRef> connected_;
};

}  // namespace velbra::win32::logic
