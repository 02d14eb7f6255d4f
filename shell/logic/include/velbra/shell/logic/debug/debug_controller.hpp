#pragma once
// The shell's view of the core's debug service (the loopback WebSocket server and MCP endpoint):
// its state for the status bar, read again on every "debug.statusChanged", and the skill-package
// export of the preferences dialog. Its state shows only through the shell (viewChanged).

#include <cstdint>
#include <filesystem>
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

// The token of the running debug service: "token" of run/debug-endpoint.json in the user-data
// folder, which the service writes when it starts listening and removes when it stops. No value
// without the file or the field.
std::optional<std::string> debugEndpointToken(const std::filesystem::path& userData);

// The client configuration of an MCP endpoint, in the "mcpServers" form most clients read:
// {"mcpServers": {"velbra": {"type": "http", "url": address, "headers": {"Authorization":
// "Bearer " + token}}}}; without a token no "headers".
std::string mcpClientConfigurationText(const std::string& address,
                                       const std::optional<std::string>& token);

class DebugController final : public contracts::SkillPackageModel {
 public:
  using TokenSource = std::function<std::optional<std::string>()>;
  // `token` gives the running service's token (debugEndpointToken of the user-data folder).
  DebugController(contracts::RequestBroker& broker, contracts::CoreGateway& gateway,
                  TokenSource token = {});

  std::function<void()> attach(contracts::ShellApi& shell);
  // No value: not read yet, the core not running, or the last read failed.
  const std::optional<DebugServiceStatus>& status() const { return status_; }

  void save() override;
  // Both take the address the service listens on over `address` while it runs.
  std::string mcpClientConfiguration(const std::string& address) override;
  std::string mcpAddress(const std::string& configured) const override;
  void copyMcpAddress(const std::string& address) override;

 private:
  void load();
  void setStatus(std::optional<DebugServiceStatus> status);

  ControllerFrame frame_;
  TokenSource token_;
  RefreshGeneration reads_;
  std::optional<DebugServiceStatus> status_;
};

}  // namespace velbra::win32::logic
