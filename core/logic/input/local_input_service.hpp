#pragma once
// The input service of the requests: forwards host events to the runtime, sets controller
// ports, types text and switches the Family BASIC keyboard. It remembers what it pressed so
// that releaseAll can undo it. Called from request workers; every runtime call is made
// outside the service's lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "contracts/input/input_service.hpp"
#include "contracts/runtime/runtime_service.hpp"
#include "logic/input/text_typist.hpp"
#include "platform/events.hpp"

namespace velbra::logic::input {

class LocalInputService final : public contracts::input::InputService {
 public:
  // The event sink may be absent.
  LocalInputService(std::shared_ptr<contracts::runtime::RuntimeService> runtime,
                    std::shared_ptr<platform::EventSink> events,
                    std::shared_ptr<TextTypist> typist);

  void key(const std::string& code, bool down) override;
  void mouse(const contracts::hardware::MouseInput& event) override;
  void gamepad(const contracts::hardware::GamepadInput& event) override;
  void pad(std::uint32_t port, std::uint8_t buttons) override;
  void releaseAll() override;
  bool typeText(const std::string& text) override;
  bool getFamilyKeyboard() override;
  bool setFamilyKeyboard(bool connected) override;

 private:
  const std::shared_ptr<contracts::runtime::RuntimeService> runtime_;
  const std::shared_ptr<platform::EventSink> events_;
  const std::shared_ptr<TextTypist> typist_;
  std::mutex lock_;
  std::set<std::string> heldKeys_;
  std::set<std::uint32_t> setPorts_;
  std::set<std::int32_t> injectedGamepads_;
  bool familyKeyboard_ = false;  // for this run only
};

}  // namespace velbra::logic::input
