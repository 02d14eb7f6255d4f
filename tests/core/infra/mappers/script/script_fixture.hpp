#pragma once
// A script context over the recording bindings, with a host of one window "prg", storages
// "prg-rom" and "ram", a state item "bank", a circuit "mmc3", a device "kbd", two pads, a tape
// deck and the settings "mode" (text) and "fast" (switch).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "infra/mappers/script/script_context.hpp"
#include "recording_script_bindings.hpp"
#include "shared/core_error.hpp"

namespace velbra::script_tests {

using infra::mappers::ScriptBus;
using infra::mappers::ScriptContext;
using shared::CoreError;

inline contracts::mappers::ScriptHostDescription standardHost() {
  contracts::mappers::ScriptHostDescription host;
  host.windowNames = {"prg"};
  host.storageNames = {"prg-rom", "ram"};
  host.stateNames = {"bank"};
  host.circuitIds = {"mmc3"};
  host.settings = {{"mode", false, false, "fast"}, {"fast", true, true, ""}};
  host.headerJson = R"({"mapper":4,"prgSize":32768})";
  host.padPortCount = 2;
  host.hasTape = true;
  host.deviceIds = {"kbd"};
  return host;
}

class ScriptTest : public ::testing::Test {
 protected:
  ScriptTest() {
    bindings.storage = {std::vector<std::uint8_t>(32768, 0xEA), std::vector<std::uint8_t>(8192, 0)};
  }

  std::unique_ptr<ScriptContext> load(const std::string& module) {
    return ScriptContext::create("t", module, host, bindings, {});
  }

  // The failure of creating a context from the module; fails the test when it loads.
  CoreError loadFailure(const std::string& module) {
    try {
      load(module);
    } catch (const CoreError& error) {
      return error;
    }
    ADD_FAILURE() << "module loaded:\n" << module;
    return CoreError("none", "");
  }

  template <typename Call>
  static CoreError callFailure(Call&& call) {
    try {
      call();
    } catch (const CoreError& error) {
      return error;
    }
    ADD_FAILURE() << "call succeeded";
    return CoreError("none", "");
  }

  contracts::mappers::ScriptHostDescription host = standardHost();
  tools::RecordingScriptBindings bindings;
};

}  // namespace velbra::script_tests
