#pragma once
// Turns what the screen collects (keys, the mouse, physical gamepads) into input messages and
// hands each straight to the core gateway's input entry: no request, no reply, no queue. It keeps
// only what makes the stream consistent: the keys reported down, the last pointer position, and
// the last message of each gamepad, so a pad is sent only when it changed. UI thread only.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/screen_input.hpp"

namespace velbra::win32::logic {

class InputController final : public contracts::ScreenInput {
 public:
  explicit InputController(contracts::CoreGateway& gateway);

  void key(std::string_view code, bool down) override;
  void releaseKeys() override;
  void pointer(int kind, double x, double y, std::uint32_t heldButtons, double wheel) override;
  void pointerMotion(int kind, double dx, double dy, std::uint32_t heldButtons,
                     double wheel) override;
  void pointerLeave(std::uint32_t heldButtons) override;
  void gamepads(const std::vector<contracts::GamepadState>& pads) override;
  void disconnectGamepads() override;

 private:
  void sendKey(const std::string& code, bool down);
  void sendMouse(int kind, double x, double y, double dx, double dy, std::uint32_t heldButtons,
                 double wheel);
  void sendPadIfChanged(const contracts::GamepadState& pad);
  void forgetPad(int index);

  contracts::CoreGateway& gateway_;
  std::set<std::string, std::less<>> heldKeys_;
  bool hasPointer_ = false;
  double pointerX_ = 0;
  double pointerY_ = 0;
  std::map<int, std::string> padMessages_;  // the serialised last message per pad index
  std::map<int, std::string> padIds_;       // the id (already cut) sent in it
};

}  // namespace velbra::win32::logic
