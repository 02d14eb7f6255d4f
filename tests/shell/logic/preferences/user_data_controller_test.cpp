// The user-data controller: the row's texts for each place, opening the folder, and the switch
// with its refusal, question, process start and quit; and the module "preferences".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_kit/fake_shell_api.hpp"
#include "shell_kit/scripted_core.hpp"
#include "user_data_fakes.hpp"
#include "velbra/shell/logic/preferences/preferences_module.hpp"
#include "velbra/shell/logic/preferences/user_data_controller.hpp"

namespace velbra::win32::logic {
namespace {

using contracts::UserDataKind;
using contracts::UserDataView;
using tests::settings::FakeConfirmation;
using tests::settings::FakeDataFolder;
using tests::settings::FakeUserDataLocation;
using testsupport::FakeShellApi;
using testsupport::ScriptedCore;

const std::string kFixed = "本次启动用 --user-data-dir 指定了数据目录，不能切换。";
const std::string kNotWritable =
    "软件所在的目录不能写入（可能在需要管理员权限的位置），不能把用户数据放在这里。";

std::string question(const std::string& path) {
  return "切换用户数据目录|软件会先关闭，把用户数据复制到“" + path +
         "”，核对无误后自动重新启动；复制成功后会删除原位置的数据。\n\n继续吗？";
}

class UserDataTest : public ::testing::Test {
 protected:
  FakeUserDataLocation location;
  FakeDataFolder folder;
  FakeConfirmation confirmation;
  FakeShellApi shell;
  UserDataController controller{location, folder, confirmation};
};

TEST_F(UserDataTest, TheRowNamesTheOtherPlaceAndWhySwitchingIsBlocked) {
  struct Case {
    const char* what;
    contracts::UserDataLocationInfo place;
    std::string executableBlocked;
    UserDataView view;
  };
  const Case cases[] = {
      {"profile",
       {"/home/u/.local/share/Velbra", UserDataKind::profile, false},
       "",
       {"/home/u/.local/share/Velbra", "改用软件所在目录", ""}},
      {"profile, program folder not writable",
       {"/home/u/.local/share/Velbra", UserDataKind::profile, false},
       kNotWritable,
       {"/home/u/.local/share/Velbra", "改用软件所在目录", kNotWritable}},
      {"beside the program",
       {"/opt/velbra/velbra-data", UserDataKind::executable, false},
       kNotWritable,
       {"/opt/velbra/velbra-data", "改用用户数据目录", ""}},
      {"fixed by the option",
       {"/tmp/mine", UserDataKind::profile, true},
       kNotWritable,
       {"/tmp/mine", "改用软件所在目录", kFixed}},
  };
  for (const auto& c : cases) {
    location.place = c.place;
    location.executableBlocked = c.executableBlocked;
    EXPECT_EQ(controller.view(), c.view) << c.what;
  }
}

TEST_F(UserDataTest, SwitchingAsksStartsTheMoveAndQuits) {
  struct Case {
    const char* what;
    UserDataKind kind;
    bool fixed;
    bool answer;
    std::string moveError;
    std::string asked;  // empty: no question
    std::vector<std::string> moves;
    std::vector<std::string> notices;
    bool quits;
  };
  const Case cases[] = {
      {"profile to the program's folder",
       UserDataKind::profile,
       false,
       true,
       "",
       question("/opt/velbra/velbra-data"),
       {"executable"},
       {},
       true},
      {"program's folder to the profile",
       UserDataKind::executable,
       false,
       true,
       "",
       question("/home/u/.local/share/Velbra"),
       {"profile"},
       {},
       true},
      {"declined",
       UserDataKind::profile,
       false,
       false,
       "",
       question("/opt/velbra/velbra-data"),
       {},
       {},
       false},
      {"the new instance does not start",
       UserDataKind::executable,
       false,
       true,
       "无法启动新的进程来移动用户数据。",
       question("/home/u/.local/share/Velbra"),
       {"profile"},
       {"无法启动新的进程来移动用户数据。"},
       false},
      {"fixed by the option", UserDataKind::executable, true, true, "", "", {}, {kFixed}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeUserDataLocation place;
    place.place = {"/somewhere", c.kind, c.fixed};
    place.moveError = c.moveError;
    FakeConfirmation ask;
    ask.answer = c.answer;
    FakeShellApi api;
    UserDataController subject(place, folder, ask);
    subject.attach(api);
    subject.switchDirectory();
    EXPECT_EQ(ask.questions,
              c.asked.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.asked});
    EXPECT_EQ(place.moves, c.moves);
    EXPECT_EQ(api.noticeTexts(), c.notices);
    for (const auto& notice : api.notices) EXPECT_EQ(notice.kind, 3u);
    EXPECT_EQ(api.calls, c.quits ? std::vector<std::string>{"quit"} : std::vector<std::string>{});
  }
}

TEST_F(UserDataTest, TheProgramsFolderNotWritableRefusesWithoutAQuestion) {
  location.executableBlocked = kNotWritable;
  controller.attach(shell);
  controller.switchDirectory();
  EXPECT_TRUE(confirmation.questions.empty());
  EXPECT_EQ(shell.noticeTexts(), std::vector<std::string>{kNotWritable});
  EXPECT_TRUE(location.moves.empty());
}

TEST_F(UserDataTest, DetachedWhileTheQuestionIsOpenNothingStarts) {
  auto detach = controller.attach(shell);
  confirmation.whileAsking = detach;
  controller.switchDirectory();
  EXPECT_EQ(confirmation.questions.size(), 1u);
  EXPECT_TRUE(location.moves.empty()) << "a mover would wait for an instance that cannot quit";
  EXPECT_TRUE(shell.calls.empty());
}

TEST_F(UserDataTest, OpeningTheFolderReportsOnlyAFailureAndNothingWorksDetached) {
  controller.openDirectory();
  controller.switchDirectory();
  EXPECT_EQ(folder.opens, 0);
  EXPECT_TRUE(confirmation.questions.empty());
  EXPECT_EQ(controller.view().folder, "/home/u/.local/share/Velbra") << "the view works detached";

  auto detach = controller.attach(shell);
  controller.openDirectory();
  EXPECT_EQ(folder.opens, 1);
  EXPECT_TRUE(shell.notices.empty());
  folder.failure = "无法打开文件夹：没有文件管理器";
  controller.openDirectory();
  ASSERT_EQ(shell.noticeTexts(), std::vector<std::string>{"无法打开文件夹：没有文件管理器"});
  EXPECT_EQ(shell.notices[0].kind, 3u);
  detach();
  controller.openDirectory();
  EXPECT_EQ(folder.opens, 2);
}

TEST(PreferencesModule, TheDialogItsCommandAndOneAttachForBothControllers) {
  ScriptedCore core;
  FakeShellApi shell;
  FakeUserDataLocation location;
  FakeDataFolder folder;
  FakeConfirmation confirmation;
  PreferencesController preferences(core, core);
  UserDataController userData(location, folder, confirmation);
  const auto module = createPreferencesModule(preferences, userData);

  EXPECT_EQ(module.name, "preferences");
  ASSERT_EQ(module.dialogs.size(), 1u);
  const auto& dialog = module.dialogs[0];
  EXPECT_EQ(dialog.id, "preferences.preferences");
  EXPECT_EQ(dialog.title, "首选项");
  EXPECT_EQ(std::vector<int>({dialog.width, dialog.height, dialog.minWidth, dialog.minHeight}),
            std::vector<int>({0, 520, 0, 0}));
  EXPECT_TRUE(dialog.minWidthFromContent && dialog.minHeightFromContent);
  EXPECT_FALSE(dialog.showInTaskbar || dialog.fixedWhenOwned);
  ASSERT_EQ(module.commands.size(), 1u);
  EXPECT_EQ(module.commands[0].id, "preferences.open");
  EXPECT_EQ(module.commands[0].defaultChord, "Ctrl+,");
  EXPECT_EQ(module.commands[0].titleProvider(), "首选项");
  module.commands[0].action(shell);
  EXPECT_EQ(shell.calls, std::vector<std::string>{"openDialog preferences.preferences"});
  ASSERT_EQ(module.menuEntries.size(), 1u);
  EXPECT_EQ(module.menuEntries[0].menu, "settings");
  EXPECT_EQ(module.menuEntries[0].commandId, "preferences.open");
  EXPECT_TRUE(module.statusItems.empty() && module.panelTabs.empty() &&
              module.titleBarItems.empty() && module.fileHandlers.empty());

  // One load per attachment; the user-data controller attaches with it and detaches after it.
  auto detach = module.attach(shell);
  EXPECT_EQ(core.methods(), std::vector<std::string>{"preferences.list"});
  userData.openDirectory();
  EXPECT_EQ(folder.opens, 1);
  detach();
  userData.openDirectory();
  EXPECT_EQ(folder.opens, 1);
  EXPECT_EQ(core.subscriptions(), 0u);

  // Attaching again drops the first attachment's reply.
  detach = module.attach(shell);
  core.answer(0, ScriptedCore::fail("preferences.x", "旧的"));
  EXPECT_EQ(preferences.view().status, contracts::PreferencesStatus::idle);
  core.answer(1, ScriptedCore::fail("preferences.x", "新的"));
  EXPECT_EQ(preferences.view().errorText, "新的");
  detach();
}

}  // namespace
}  // namespace velbra::win32::logic
