#pragma once
// The self-updater as the shell sees it: its status, a check, the installation of a ready update.

#include <functional>
#include <optional>
#include <string>

#include "velbra/shell/contracts/core_gateway.hpp"

namespace velbra::win32::contracts {

struct UpdateStatus {
  // "idle", "unsupported", "checking", "upToDate", "downloading", "ready" or "error"
  std::string state = "idle";
  std::optional<std::string> version;  // only in "ready"
  std::optional<std::string> message;  // only in "error"
  std::optional<double> progress;      // only in "downloading", once the size is known
};

class AppUpdater {
 public:
  virtual ~AppUpdater() = default;

  virtual UpdateStatus status() const = 0;
  // Starts a check where one may start; the status after the call.
  virtual UpdateStatus check() = 0;
  // True when a ready installer was started.
  virtual bool install() = 0;
  virtual Unsubscribe subscribe(std::function<void(const UpdateStatus&)> listener) = 0;
};

}  // namespace velbra::win32::contracts
