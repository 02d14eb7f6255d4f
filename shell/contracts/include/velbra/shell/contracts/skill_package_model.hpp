#pragma once
// What the preferences view asks of the debug service's side of the shell: export the agent
// skill package, the MCP client configuration to copy, and the confirmation that it went to the
// clipboard. No subscribe: nothing here changes what the view shows.

#include <string>

namespace velbra::win32::contracts {

class SkillPackageModel {
 public:
  virtual ~SkillPackageModel() = default;

  // Asks for a target file and writes the package there; the result is a notification.
  virtual void save() = 0;
  // What an MCP client needs to connect to `address`: a client configuration (JSON) with the
  // URL and, while the debug service runs, the header "Authorization: Bearer <token>" with its
  // current token (the endpoint refuses requests without it). Read afresh at every call.
  virtual std::string mcpClientConfiguration(const std::string& address) = 0;
  // The MCP address the endpoint really answers on: the running service's own port (a run
  // started with --debug-port listens there, not on the preference), else `configured`.
  virtual std::string mcpAddress(const std::string& configured) const = 0;
  // The caller has put the configuration for `address` on the clipboard already; this only
  // tells the user so.
  virtual void copyMcpAddress(const std::string& address) = 0;
};

}  // namespace velbra::win32::contracts
