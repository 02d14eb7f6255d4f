#include "velbra/shell/infra/user_data_location.hpp"

#include "velbra/shell/platform/process.hpp"
#include "velbra/shell/platform/user_data_folder.hpp"

namespace velbra::win32::infra {

ResolvedUserDataLocation resolveUserDataLocation(const std::filesystem::path& exeDir,
                                                 const std::filesystem::path& profileDir) {
  if (!exeDir.empty()) {
    const auto candidate = exeDir / "velbra-data";
    if (platform::isRealDirectory(candidate))
      return {candidate, contracts::UserDataKind::executable};
  }
  return {profileDir, contracts::UserDataKind::profile};
}

std::string checkDirectoryWritable(const std::filesystem::path& dir) {
  if (platform::isDirectoryWritable(dir)) return {};
  return "软件所在的目录不能写入（可能在需要管理员权限的位置），不能把用户数据放在这里。";
}

UserDataLocationAdapter::UserDataLocationAdapter(ResolvedUserDataLocation location,
                                                 bool fixedByOption,
                                                 std::filesystem::path executable,
                                                 std::filesystem::path profileDir)
    : location_(std::move(location)),
      fixedByOption_(fixedByOption),
      executable_(std::move(executable)),
      profileDir_(std::move(profileDir)) {}

contracts::UserDataLocationInfo UserDataLocationAdapter::current() const {
  return {location_.path.string(), location_.kind, fixedByOption_};
}

std::string UserDataLocationAdapter::targetDirectory(bool toProfile) const {
  return toProfile ? profileDir_.string() : (programFolder() / "velbra-data").string();
}

std::string UserDataLocationAdapter::unavailableReason(bool toProfile) const {
  return toProfile ? std::string() : checkDirectoryWritable(programFolder());
}

std::string UserDataLocationAdapter::relaunchToMove(bool toProfile) {
  const std::vector<std::string> arguments = {
      std::string("--move-user-data=") + (toProfile ? "profile" : "executable"),
      "--wait-pid=" + std::to_string(platform::currentProcessId())};
  if (platform::startProcess(executable_, arguments)) return {};
  return "无法启动新的进程来移动用户数据。";
}

}  // namespace velbra::win32::infra
