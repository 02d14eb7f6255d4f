#pragma once
// Behind the update command of the help menu and the update item of the title bar: follows the
// self-updater's status, words the command, starts a check or installs a ready update through the
// shell requests, and tells the user the outcome of a check they asked for (of an automatic check,
// only a ready update). UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velbra/shell/contracts/app_updater.hpp"
#include "velbra/shell/contracts/core_reply.hpp"
#include "velbra/shell/contracts/request_broker.hpp"
#include "velbra/shell/contracts/shell_api.hpp"
#include "velbra/shell/contracts/shell_module.hpp"

namespace velbra::win32::logic {

// The status in a reply of "system.updateStatus" or "system.checkUpdate"; no value unless the
// reply is ok and carries {"status": {"state": text, ...}}. A progress is held to 0..1.
std::optional<contracts::UpdateStatus> parseUpdateStatus(const contracts::CoreReply& reply);

class UpdateController {
 public:
  UpdateController(contracts::RequestBroker& broker, contracts::AppUpdater& updater);
  ~UpdateController();
  UpdateController(const UpdateController&) = delete;
  UpdateController& operator=(const UpdateController&) = delete;

  std::function<void()> attach(contracts::ShellApi& shell);
  // Installs a ready update, else starts a check; works on the attached shell.
  void run(contracts::ShellApi& shell);
  std::string menuTitle() const;
  bool canRun() const;
  std::optional<contracts::ShellTitleBarItemView> titleBarItem() const;

 private:
  void detach();
  void ask(const std::string& method, std::function<void(const contracts::CoreReply&)> handler);
  void applyStatus(const contracts::UpdateStatus& status, bool fromUpdater);
  void onCheckReply(const contracts::CoreReply& reply);
  void onInstallReply(const contracts::CoreReply& reply);
  void notify(const std::string& text, unsigned kind);

  contracts::RequestBroker& broker_;
  contracts::AppUpdater& updater_;
  contracts::ShellApi* shell_ = nullptr;
  contracts::Unsubscribe updaterUnsubscribe_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::uint64_t generation_ = 0;
  contracts::UpdateStatus status_;
  bool userRequested_ = false;  // the user asked for the check under way
};

}  // namespace velbra::win32::logic
