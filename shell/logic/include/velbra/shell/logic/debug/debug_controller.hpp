#pragma once
// The shell's view of the core's debug service (the loopback WebSocket server and MCP endpoint):
// its state for the status bar, read again on every "debug.statusChanged", and the skill-package
// export of the preferences dialog. Its state shows only through the shell (viewChanged).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/request_broker.hpp"
#include "velbra/shell/contracts/shell_api.hpp"
#include "velbra/shell/contracts/shell_module.hpp"
#include "velbra/shell/contracts/skill_package_model.hpp"
#include "velbra/shell/logic/controller_frame.hpp"

namespace velbra::win32::logic {

struct DebugServiceStatus {
  bool enabled = false;
  bool listening = false;
  std::int32_t port = 0;         // 0 when not listening
  std::int32_t connections = 0;  // handshaken connections
  std::string error;             // why a switched-on service does not listen

  bool operator==(const DebugServiceStatus&) const = default;
};

// No value unless "enabled" is a boolean.
std::optional<DebugServiceStatus> readDebugStatus(const nlohmann::json& result);
// The status-bar item; no value hides it (no status, or the service off).
std::optional<contracts::ShellStatusItemView> debugStatusItem(
    const std::optional<DebugServiceStatus>& status);

class DebugController final : public contracts::SkillPackageModel {
 public:
  DebugController(contracts::RequestBroker& broker, contracts::CoreGateway& gateway);

  std::function<void()> attach(contracts::ShellApi& shell);
  // No value: not read yet, the core not running, or the last read failed.
  const std::optional<DebugServiceStatus>& status() const { return status_; }

  void save() override;
  void copyMcpAddress(const std::string& address) override;

 private:
  void load();
  void setStatus(std::optional<DebugServiceStatus> status);

  ControllerFrame frame_;
  RefreshGeneration reads_;
  std::optional<DebugServiceStatus> status_;
};

}  // namespace velbra::win32::logic
