#pragma once
// Where the user-data folder is: "velbra-data" beside the program when that is a real folder
// (a symbolic link there is not taken), else the profile folder; and the adapter the settings
// use to show it and to start the move to the other place.

#include <filesystem>
#include <string>

#include "velbra/shell/contracts/user_data.hpp"

namespace velbra::win32::infra {

struct ResolvedUserDataLocation {
  std::filesystem::path path;
  contracts::UserDataKind kind = contracts::UserDataKind::profile;
};

// Never fails: without a portable folder the profile place, even an empty one.
ResolvedUserDataLocation resolveUserDataLocation(const std::filesystem::path& exeDir,
                                                 const std::filesystem::path& profileDir);

// Empty when a probe file can be written in `dir`, else the sentence why the data cannot go there.
std::string checkDirectoryWritable(const std::filesystem::path& dir);

class UserDataLocationAdapter final : public contracts::UserDataLocation {
 public:
  // `location` may carry the --user-data-dir folder in place of the resolved one (then
  // `fixedByOption`); its kind stays the resolved one.
  UserDataLocationAdapter(ResolvedUserDataLocation location, bool fixedByOption,
                          std::filesystem::path executable, std::filesystem::path profileDir);

  contracts::UserDataLocationInfo current() const override;
  std::string targetDirectory(bool toProfile) const override;
  std::string unavailableReason(bool toProfile) const override;
  std::string relaunchToMove(bool toProfile) override;

 private:
  std::filesystem::path programFolder() const { return executable_.parent_path(); }

  ResolvedUserDataLocation location_;
  bool fixedByOption_;
  std::filesystem::path executable_;
  std::filesystem::path profileDir_;
};

}  // namespace velbra::win32::infra
