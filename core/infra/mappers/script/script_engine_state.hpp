#pragma once
// Private to the script engine's sources: the engine state behind ScriptContext and the
// helpers its two halves (context and host object) share. Never include it elsewhere: the
// engine's headers stay out of the rest of the core.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/mappers/script_bindings.hpp"
#include "contracts/mappers/script_host_description.hpp"
#include "contracts/mappers/script_limits.hpp"
#include "quickjs_compat.h"
#include "shared/core_error.hpp"

namespace velbra::infra::mappers {

// The exported callbacks, in the order they are read from the default export.
enum class ScriptCallback : std::uint8_t {
  reset,
  read,
  write,
  onKey,
  onMouse,
  onTapeEdge,
  onTimer,
  onCircuit,
  onDevice,
  onA12,
};
inline constexpr std::size_t kScriptCallbackCount = 10;
inline constexpr std::array<const char*, kScriptCallbackCount> kScriptCallbackNames = {
    "reset",      "read",    "write",     "onKey",    "onMouse",
    "onTapeEdge", "onTimer", "onCircuit", "onDevice", "onA12"};

struct ScriptDeviceEvent {
  std::string device;
  std::string event;
};

struct ScriptEngineState {
  ScriptEngineState(std::string id, contracts::mappers::ScriptHostDescription host,
                    contracts::mappers::ScriptBindings& target,
                    contracts::mappers::ScriptLimits scriptLimits);
  ~ScriptEngineState();
  ScriptEngineState(const ScriptEngineState&) = delete;
  ScriptEngineState& operator=(const ScriptEngineState&) = delete;

  std::string pluginId;
  contracts::mappers::ScriptHostDescription description;
  contracts::mappers::ScriptBindings& bindings;
  contracts::mappers::ScriptLimits limits;

  JSRuntime* runtime = nullptr;
  JSContext* context = nullptr;

  // Saved engine values, owned; undefined until set.
  JSValue ctxObject = JS_UNDEFINED;
  JSValue exports = JS_UNDEFINED;
  std::array<JSValue, kScriptCallbackCount> callbacks;
  JSValue tables = JS_UNDEFINED;
  JSValue tape = JS_UNDEFINED;
  JSValue cpuText = JS_UNDEFINED;
  JSValue ppuText = JS_UNDEFINED;
  JSValue powerText = JS_UNDEFINED;
  JSValue softText = JS_UNDEFINED;
  std::vector<JSValue> windows;
  std::vector<JSValue> storages;
  std::vector<JSValue> pads;
  std::vector<JSValue> circuits;
  std::vector<JSValue> devices;
  JSValue settingsValues = JS_UNDEFINED;

  // The time limit counts the time the thread ran the script: a machine busy with other work
  // must not stop a script that is not slow. Reading the thread's processor clock costs a
  // system call, so calls read the steady clock; the steady deadline passing sends the
  // interrupt handler to the processor clock, which decides. Its reading at the engine's first
  // poll of the call is the mark; what ran before the mark counts at its steady length.
  std::int64_t deadline = 0;  // steady clock, nanoseconds
  bool timedOut = false;
  // Script time the current frame has left, nanoseconds; kNoFrameBudget until the cartridge
  // opens a frame. callStart: when the outermost call now running began (steady clock);
  // allowed: the script time it may take.
  static constexpr std::int64_t kNoFrameBudget = INT64_MAX;
  std::int64_t frameBudgetLeft = kNoFrameBudget;
  std::int64_t callStart = 0;
  std::int64_t allowed = 0;
  std::int64_t cpuMark = -1;  // thread processor clock at the mark; -1 before it
  std::int64_t steadyAtMark = 0;
  std::int32_t depth = 0;  // entry-point calls now on the stack
  std::deque<ScriptDeviceEvent> pendingDevices;

  const JSValue& callback(ScriptCallback which) const {
    return callbacks[static_cast<std::size_t>(which)];
  }

  // A fresh time budget, from now: the script's limit, or the given milliseconds.
  void startClock();
  void startClock(std::uint64_t milliseconds);
  // An outermost call: the time limit, cut to what the frame's budget has left; a spent
  // budget fails the call before it runs. endCall charges the call to the frame.
  void startCall(std::string_view stage);
  void endCall();
  // The script time of the running call, given the steady clock's now.
  std::int64_t spent(std::int64_t steadyNow) const;
  // The interrupt handler's check: true once the call has spent its time.
  bool outOfTime();
  // The text of a thrown value, by the engine's own description of errors.
  std::string describe(JSValueConst thrown);
  // Takes the pending exception and turns it into the failure of the stage.
  shared::CoreError takeFailure(std::string_view stage);
  shared::CoreError failure(std::string_view stage, const std::string& text) const;
  std::string scriptPrefix() const { return "插件 " + pluginId + " 的脚本"; }
};

// Builds ctx and everything under it into the state (creation step of the context).
void buildHostObject(ScriptEngineState& state);

}  // namespace velbra::infra::mappers
