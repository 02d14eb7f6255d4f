#pragma once
// One plug-in's main.js running on its own engine runtime: created with the cartridge, called
// through one entry point per export, and always under the heap, stack and time limits.
// Every failure is a CoreError that names the plug-in and the stage. Simulation thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "contracts/hardware/input.hpp"
#include "contracts/mappers/script_bindings.hpp"
#include "contracts/mappers/script_host_description.hpp"
#include "contracts/mappers/script_limits.hpp"

namespace velbra::infra::mappers {

// The cartridge and the context share these names.
using contracts::mappers::ScriptArgumentError;
using contracts::mappers::ScriptBindings;
using contracts::mappers::ScriptHostDescription;
using contracts::mappers::ScriptLimits;

enum class ScriptBus : std::uint8_t { cpu, ppu };

struct ScriptEngineState;

class ScriptContext {
 public:
  // Evaluates the module and reads its exports; throws CoreError ("mappers.invalidPackage",
  // "mappers.limitExceeded" or "mappers.scriptError"). The bindings must outlive the context.
  static std::unique_ptr<ScriptContext> create(std::string pluginId, std::string_view moduleText,
                                               ScriptHostDescription description,
                                               ScriptBindings& bindings, ScriptLimits limits);
  ~ScriptContext();
  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;

  // Entry points: each does nothing when its export is absent.
  void reset(bool hard);
  // none: the script does not drive the bus.
  std::optional<std::uint8_t> read(ScriptBus bus, std::uint16_t address);
  void write(ScriptBus bus, std::uint16_t address, std::uint8_t value);
  void onKey(const contracts::hardware::KeyInput& key);
  void onMouse(const contracts::hardware::MouseInput& mouse);
  void onTapeEdge(int level, std::uint32_t samples);
  void onTimer(std::string_view name);
  void onCircuit(std::string_view id);
  // Raised while a call runs, the event waits until the outermost call returns.
  void onDevice(std::string_view id, std::string_view event);
  void onA12();
  std::uint32_t table(std::string_view name, std::span<const std::uint32_t> values);

  // Opens a frame: from now on the outermost calls of the frame share one budget of the time
  // limit, so that thousands of short calls (a timer re-armed every cycle) cannot hold the
  // simulation thread for seconds. A call that finds the budget spent fails by the time rule
  // without running. Until the first frame, only the limit per call holds.
  void startFrame();

  bool hasReset() const;
  bool hasRead() const;
  bool hasWrite() const;
  bool hasKey() const;
  bool hasMouse() const;
  bool hasTapeEdge() const;
  bool hasTimer() const;
  bool hasCircuit() const;
  bool hasDevice() const;
  bool hasA12() const;
  bool hasTable(std::string_view name) const;

 private:
  explicit ScriptContext(std::unique_ptr<ScriptEngineState> state);
  std::unique_ptr<ScriptEngineState> state_;
};

}  // namespace velbra::infra::mappers
