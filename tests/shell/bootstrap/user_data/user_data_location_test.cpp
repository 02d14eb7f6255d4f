// Where the user data lives and what the settings' adapter says about the other place.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "shell/platform/support.hpp"
#include "velbra/shell/infra/user_data_location.hpp"

namespace velbra::shell_userdata_test {
namespace {

namespace fs = std::filesystem;
using shell_platform_test::readFile;
using shell_platform_test::TempFolder;
using shell_platform_test::waitFor;
using shell_platform_test::writeFile;
using win32::contracts::UserDataKind;
using win32::infra::resolveUserDataLocation;
using win32::infra::UserDataLocationAdapter;

TEST(UserDataLocation, OnlyARealFolderBesideTheProgramIsThePortablePlace) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& app)> make;
    UserDataKind kind;
  };
  const std::vector<Case> cases = {
      {"nothing", [](const fs::path&) {}, UserDataKind::profile},
      {"a file", [](const fs::path& app) { writeFile(app / "velbra-data", "x"); },
       UserDataKind::profile},
      {"an empty folder", [](const fs::path& app) { fs::create_directory(app / "velbra-data"); },
       UserDataKind::executable},
      {"a link to a folder",
       [](const fs::path& app) {
         fs::create_directory(app / "elsewhere");
         fs::create_directory_symlink(app / "elsewhere", app / "velbra-data");
       },
       UserDataKind::profile},
      {"a dangling link",
       [](const fs::path& app) { fs::create_symlink(app / "gone", app / "velbra-data"); },
       UserDataKind::profile},
  };
  for (const auto& c : cases) {
    TempFolder temp;
    c.make(temp.path());
    const auto resolved = resolveUserDataLocation(temp.path(), "/profile/Velbra");
    EXPECT_EQ(resolved.kind, c.kind) << c.name;
    EXPECT_EQ(resolved.path, c.kind == UserDataKind::executable ? temp.path() / "velbra-data"
                                                                : fs::path("/profile/Velbra"))
        << c.name;
  }
  // No program folder: the profile place, even an empty one.
  EXPECT_EQ(resolveUserDataLocation("", "").kind, UserDataKind::profile);
  EXPECT_EQ(resolveUserDataLocation("", "").path, fs::path());
}

TEST(UserDataLocation, TheAdapterNamesBothPlacesWhateverTheCurrentOne) {
  TempFolder temp;
  const fs::path program = temp.path() / "app" / "velbra";
  fs::create_directories(program.parent_path());
  UserDataLocationAdapter adapter({"/opt/data", UserDataKind::executable}, true, program,
                                  temp.path() / "profile");
  const auto info = adapter.current();
  EXPECT_EQ(info.path, "/opt/data");
  EXPECT_EQ(info.kind, UserDataKind::executable);
  EXPECT_TRUE(info.fixedByOption);
  EXPECT_EQ(adapter.targetDirectory(true), (temp.path() / "profile").string());
  EXPECT_EQ(adapter.targetDirectory(false), (temp.path() / "app" / "velbra-data").string());
  EXPECT_EQ(adapter.unavailableReason(true), "");
  EXPECT_EQ(adapter.unavailableReason(false), "");
  // A program folder that cannot take the probe file (here: none there at all).
  UserDataLocationAdapter homeless({"/p", UserDataKind::profile}, false,
                                   temp.path() / "missing" / "velbra", "/p");
  EXPECT_EQ(homeless.unavailableReason(false),
            "软件所在的目录不能写入（可能在需要管理员权限的位置），不能把用户数据放在这里。");
  EXPECT_EQ(homeless.unavailableReason(true), "");
}

TEST(UserDataLocation, RelaunchStartsTheProgramWithTheMoveOptions) {
  TempFolder temp;
  const fs::path program = temp.path() / "app" / "velbra";
  const fs::path log = temp.path() / "args";
  writeFile(program, "#!/bin/sh\npwd > '" + log.string() + ".tmp'\nprintf '%s\\n' \"$@\" >> '" +
                         log.string() + ".tmp'\nmv '" + log.string() + ".tmp' '" + log.string() +
                         "'\n");
  ::chmod(program.c_str(), 0755);
  UserDataLocationAdapter adapter({temp.path() / "app" / "velbra-data", UserDataKind::executable},
                                  false, program, temp.path() / "profile");
  ASSERT_EQ(adapter.relaunchToMove(true), "");
  ASSERT_TRUE(waitFor([&] { return fs::exists(log); }));
  EXPECT_EQ(readFile(log),
            (temp.path() / "app").string() +
                "\n--move-user-data=profile\n--wait-pid=" + std::to_string(::getpid()) + "\n");
  fs::remove(log);
  ASSERT_EQ(adapter.relaunchToMove(false), "");
  ASSERT_TRUE(waitFor([&] { return fs::exists(log); }));
  EXPECT_NE(readFile(log).find("--move-user-data=executable\n"), std::string::npos);

  UserDataLocationAdapter broken({"/d", UserDataKind::profile}, false,
                                 temp.path() / "no-such-program", "/d");
  EXPECT_EQ(broken.relaunchToMove(false), "无法启动新的进程来移动用户数据。");
}

}  // namespace
}  // namespace velbra::shell_userdata_test
