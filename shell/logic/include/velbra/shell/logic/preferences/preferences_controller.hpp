#pragma once
// The shell's view of the core's preference registry: read whole with "preferences.list", kept
// current by "preferences.changed" (from the dialog, a debug client or a core module alike), and
// written with "preferences.set" and "preferences.reset".

#include <functional>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/preferences_model.hpp"
#include "velbra/shell/contracts/request_broker.hpp"
#include "velbra/shell/contracts/shell_api.hpp"
#include "velbra/shell/logic/controller_frame.hpp"
#include "velbra/shell/logic/preferences/preference_listing.hpp"

namespace velbra::win32::logic {

class PreferencesController final : public contracts::PreferencesModel {
 public:
  PreferencesController(contracts::RequestBroker& broker, contracts::CoreGateway& gateway);

  std::function<void()> attach(contracts::ShellApi& shell);
  // Settings this program cannot act on (checking for updates in a build that cannot update
  // itself) are not offered; their stored values stay as they are.
  void withhold(std::set<std::string> ids);

  contracts::PreferencesView view() const override;
  void setText(const std::string& id, const std::string& text) override;
  void setFlag(const std::string& id, bool on) override;
  std::string commitText(const std::string& id, const std::string& text) override;
  void reset(const std::string& id) override;
  void pickDirectory(const std::string& id) override;
  std::function<void()> subscribe(std::function<void()> listener) override;

 private:
  void load();
  void save(const std::string& id, nlohmann::json value);
  // The reply of "preferences.set" and "preferences.reset".
  contracts::ReplyFunction changeReply();
  void applyChange(const nlohmann::json& change);
  PreferenceItem* find(const std::string& id);

  ControllerFrame frame_;
  RefreshGeneration loads_;
  contracts::PreferencesStatus status_ = contracts::PreferencesStatus::idle;
  std::string errorText_;
  std::optional<PreferenceListing> listing_;
  std::set<std::string> withheld_;
  // A change the core could not write to disk was told once; told again after one that saved.
  bool saveFailureTold_ = false;
};

}  // namespace velbra::win32::logic
