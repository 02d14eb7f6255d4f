#include "velbra/shell/logic/preferences/preferences_controller.hpp"

#include <utility>

#include "velbra/shell/logic/reply_readers.hpp"

namespace velbra::win32::logic {

using contracts::CoreReply;
using contracts::CoreStatus;
using contracts::PreferencesStatus;
using nlohmann::json;

namespace {

// {"id": string, "value": any}, the shape of a change reply and of "preferences.changed".
bool isChange(const json& change) {
  if (!change.is_object() || !change.contains("value")) return false;
  const auto id = change.find("id");
  return id != change.end() && id->is_string();
}

}  // namespace

PreferencesController::PreferencesController(contracts::RequestBroker& broker,
                                             contracts::CoreGateway& gateway)
    : frame_(broker, gateway) {}

std::function<void()> PreferencesController::attach(contracts::ShellApi& shell) {
  frame_.attach(shell, {[this](const std::string& name, const json& payload) {
                          if (name != "preferences.changed" || !listing_ || !isChange(payload))
                            return;
                          applyChange(payload);
                          frame_.notifyListeners();
                        },
                        [this](const CoreStatus& status) {
                          if (status.state == CoreStatus::running) {
                            load();
                            return;
                          }
                          loads_.invalidate();
                          status_ = PreferencesStatus::idle;
                          errorText_.clear();
                          listing_.reset();
                          frame_.notifyListeners();
                        },
                        {}});
  load();
  return frame_.detachFunction();
}

void PreferencesController::withhold(std::set<std::string> ids) {
  withheld_ = std::move(ids);
  frame_.notifyListeners();
}

void PreferencesController::load() {
  // The current listing stays on show until the reply arrives.
  frame_.load(loads_, "preferences.list", json::object(), [this](CoreReply reply) {
    listing_ = reply.ok ? readPreferenceListing(reply.result) : std::nullopt;
    if (listing_) {
      status_ = PreferencesStatus::ready;
      errorText_.clear();
    } else {
      status_ = PreferencesStatus::failed;
      errorText_ = reply.ok ? "操作失败。" : replyErrorText(reply);
    }
    frame_.notifyListeners();
  });
}

contracts::PreferencesView PreferencesController::view() const {
  contracts::PreferencesView view;
  view.status = status_;
  view.errorText = errorText_;
  if (listing_ && withheld_.empty()) view.groups = groupRows(*listing_);
  if (listing_ && !withheld_.empty()) {
    PreferenceListing offered = *listing_;
    for (auto& item : offered.items)
      if (withheld_.count(item.id)) item.hidden = true;
    view.groups = groupRows(offered);
  }
  return view;
}

void PreferencesController::setText(const std::string& id, const std::string& text) {
  save(id, text);
}

void PreferencesController::setFlag(const std::string& id, bool on) {
  save(id, on);
}

std::string PreferencesController::commitText(const std::string& id, const std::string& text) {
  const auto* item = find(id);
  if (!item) return {};
  json candidate = text;
  if (item->kind == contracts::PreferenceKind::integer) {
    auto checked = checkInteger(text, item->minimum, item->maximum);
    if (auto* refusal = std::get_if<std::string>(&checked)) return *refusal;
    candidate = std::get<std::int64_t>(checked);
  }
  if (candidate == item->value) {
    // Nothing to send; the field goes back to the stored value's text.
    frame_.notifyListeners();
    return {};
  }
  save(id, std::move(candidate));
  return {};
}

void PreferencesController::reset(const std::string& id) {
  frame_.ask("preferences.reset", {{"id", id}}, changeReply());
}

void PreferencesController::pickDirectory(const std::string& id) {
  // The id rides with the reply; the shell's folder dialog takes no params.
  frame_.ask("preferences.pickDirectory", json::object(), [this, id](CoreReply reply) {
    if (!reply.ok) {
      frame_.reportError(replyErrorText(reply));
      return;
    }
    if (!reply.result.is_object() || boolField(reply.result, "canceled")) return;
    const auto path = reply.result.find("path");
    if (path != reply.result.end() && path->is_string()) save(id, *path);
  });
}

std::function<void()> PreferencesController::subscribe(std::function<void()> listener) {
  return frame_.subscribe(std::move(listener));
}

void PreferencesController::save(const std::string& id, json value) {
  frame_.ask("preferences.set", {{"id", id}, {"value", std::move(value)}}, changeReply());
}

contracts::ReplyFunction PreferencesController::changeReply() {
  return [this](CoreReply reply) {
    if (reply.ok) {
      applyChange(reply.result);
      saveFailureTold_ = false;
    } else if (reply.code == "preferences.saveFailed") {
      // The change is in effect for this run: the listing is read again to show it. A disk
      // that stays full or read-only is told about once, not at every change.
      if (!saveFailureTold_) frame_.reportError(replyErrorText(reply));
      saveFailureTold_ = true;
      load();
    } else {
      frame_.reportError(replyErrorText(reply));
    }
    // Also after a refusal or no change: a field that shows the user's input re-reads the value.
    frame_.notifyListeners();
  };
}

void PreferencesController::applyChange(const json& change) {
  if (!listing_ || !isChange(change)) return;
  const auto& id = change.at("id").get_ref<const std::string&>();
  for (auto& item : listing_->items)
    if (item.id == id) item.value = change.at("value");
}

PreferenceItem* PreferencesController::find(const std::string& id) {
  if (!listing_) return nullptr;
  for (auto& item : listing_->items)
    if (item.id == id) return &item;
  return nullptr;
}

}  // namespace velbra::win32::logic
