#pragma once
// What the preferences view asks of the debug service's side of the shell: export the agent
// skill package, and confirm that the MCP address went to the clipboard. No subscribe: nothing
// here changes what the view shows.

#include <string>

namespace velbra::win32::contracts {

class SkillPackageModel {
 public:
  virtual ~SkillPackageModel() = default;

  // Asks for a target file and writes the package there; the result is a notification.
  virtual void save() = 0;
  // The caller has put `address` on the clipboard already; this only tells the user so.
  virtual void copyMcpAddress(const std::string& address) = 0;
};

}  // namespace velbra::win32::contracts
