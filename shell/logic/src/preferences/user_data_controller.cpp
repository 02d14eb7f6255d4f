#include "velbra/shell/logic/preferences/user_data_controller.hpp"

#include <string>

namespace velbra::win32::logic {

using contracts::UserDataKind;

namespace {

// The move goes to the place not in use now.
bool otherIsProfile(const contracts::UserDataLocationInfo& place) {
  return place.kind == UserDataKind::executable;
}

}  // namespace

UserDataController::UserDataController(contracts::UserDataLocation& location,
                                       contracts::OpenableDirectory& dataFolder,
                                       contracts::Confirmation& confirmation)
    : location_(location), dataFolder_(dataFolder), confirmation_(confirmation) {}

std::function<void()> UserDataController::attach(contracts::ShellApi& shell) {
  shell_ = &shell;
  return [this] { shell_ = nullptr; };
}

contracts::UserDataView UserDataController::view() const {
  const auto place = location_.current();
  contracts::UserDataView view;
  view.folder = place.path;
  view.switchLabel = place.kind == UserDataKind::profile ? "改用软件所在目录" : "改用用户数据目录";
  view.note = place.fixedByOption ? "本次启动用 --user-data-dir 指定了数据目录，不能切换。"
                                  : location_.unavailableReason(otherIsProfile(place));
  return view;
}

void UserDataController::openDirectory() {
  if (!shell_) return;
  reportError(dataFolder_.open());
}

void UserDataController::switchDirectory() {
  if (!shell_) return;
  const auto note = view().note;
  if (!note.empty()) {
    reportError(note);
    return;
  }
  const bool toProfile = otherIsProfile(location_.current());
  const auto path = location_.targetDirectory(toProfile);
  // The question runs a nested loop: whatever runs meanwhile may detach this controller.
  if (!confirmation_.ask(
          "切换用户数据目录",
          "软件会先关闭，把用户数据复制到“" + path +
              "”，核对无误后自动重新启动；复制成功后会删除原位置的数据。\n\n继续吗？"))
    return;
  // Detached meanwhile, this instance could not quit, and the mover would wait on it for good.
  if (!shell_) return;
  const auto error = location_.relaunchToMove(toProfile);
  if (!error.empty()) {
    reportError(error);
    return;
  }
  // The new instance waits for this process to end before it touches the data.
  shell_->quit();
}

void UserDataController::reportError(const std::string& text) {
  if (shell_ && !text.empty()) shell_->notify(text, contracts::kNoticeError, {});
}

}  // namespace velbra::win32::logic
