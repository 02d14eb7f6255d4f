#pragma once
// A whole machine whose keys are pressed through the "input.key" request: the request router,
// the input service behind it and a runtime that hands the service's events straight to the
// machine, as the simulation thread does between frames.

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/hardware/machine.hpp"
#include "fakes/unused_runtime.hpp"
#include "infra/input/input_binding_registry.hpp"
#include "logic/input/local_input_service.hpp"
#include "logic/input/text_typist.hpp"
#include "platform/request_router.hpp"
#include "requests/input/input_requests.hpp"

namespace velbra::testsupport {

inline std::vector<std::uint8_t> probeRom(const std::string& name) {
  std::ifstream in(std::string(VELBRA_TEST_ROM_DIR) + "/" + name + ".bin", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MachineRuntime final : public UnusedRuntime {
 public:
  explicit MachineRuntime(contracts::hardware::Machine& machine) : machine_(machine) {}
  void sendInput(contracts::hardware::InputEvent event) override { machine_.sendInput(&event); }

 private:
  contracts::hardware::Machine& machine_;
};

class KeyProbe {
 public:
  // `owner` keeps the machine (and whatever it runs on) alive.
  KeyProbe(std::shared_ptr<void> owner, contracts::hardware::Machine& machine)
      : owner_(std::move(owner)),
        machine_(&machine),
        runtime_(std::make_shared<MachineRuntime>(*machine_)),
        input_(std::make_shared<logic::input::LocalInputService>(
            runtime_, nullptr,
            std::make_shared<logic::input::TextTypist>([](const logic::input::TypingReport&) {}))),
        bindings_(std::make_shared<infra::input::InputBindingRegistry>(
            infra::input::InputBindingRegistrySettings{})) {
    requests::input::addInputRequests(router_, input_, bindings_);
  }

  contracts::hardware::Machine& machine() { return *machine_; }

  void run(int frames) {
    for (int i = 0; i < frames; ++i) machine_->runFrame();
  }
  void key(const std::string& code, bool down) {
    router_.dispatch("input.key", {{"code", code}, {"down", down}}, platform::CancellationToken());
  }
  // Holds the modifiers, taps the key for `frames` frames and lets everything go.
  void tap(const std::vector<std::string>& modifiers, const std::string& code, int frames) {
    for (const auto& m : modifiers) key(m, true);
    key(code, true);
    run(frames);
    key(code, false);
    for (const auto& m : modifiers) key(m, false);
    run(frames);
  }
  std::vector<std::uint8_t> cpu(std::uint16_t address, std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    machine_->debugger()->readMemory("cpu", address, bytes);
    return bytes;
  }

 private:
  std::shared_ptr<void> owner_;
  contracts::hardware::Machine* machine_;
  std::shared_ptr<MachineRuntime> runtime_;
  std::shared_ptr<logic::input::LocalInputService> input_;
  std::shared_ptr<infra::input::InputBindingRegistry> bindings_;
  platform::RequestRouter router_;
};

}  // namespace velbra::testsupport
