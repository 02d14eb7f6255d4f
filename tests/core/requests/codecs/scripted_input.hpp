#pragma once
// An input service that takes every call and answers with what a case sets: the snapshots call
// the input methods through the router, so they need a service behind it.

#include <cstdint>
#include <string>

#include "contracts/input/input_service.hpp"

namespace velbra::test {

class ScriptedInput final : public contracts::input::InputService {
 public:
  void key(const std::string&, bool) override {}
  void mouse(const contracts::hardware::MouseInput&) override {}
  void gamepad(const contracts::hardware::GamepadInput&) override {}
  void pad(std::uint32_t, std::uint8_t) override {}
  void releaseAll() override {}
  bool typeText(const std::string&) override { return typing; }
  bool getFamilyKeyboard() override { return keyboard; }
  bool setFamilyKeyboard(bool connected) override { return keyboard = connected; }
  bool keyboard = false;
  bool typing = false;  // whether a typing request starts
};

}  // namespace velbra::test
