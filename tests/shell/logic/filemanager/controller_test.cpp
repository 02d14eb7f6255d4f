// The controller's skeleton over the scripted core: the start-up, replies that still count after
// detaching and re-attaching, the core's status, the events it follows and its listeners.

#include <gtest/gtest.h>

#include <memory>

#include "file_manager_rig.hpp"

namespace velbra::tests::filemanager {
namespace {

using win32::contracts::CoreStatus;

TEST(FileManagerController, StartUpOpensTheRootThenAsksKindsAndTheRootFolder) {
  Rig rig;
  EXPECT_TRUE(rig.core.sent.empty()) << "nothing is sent before attaching";
  rig.detach = rig.controller.attach(rig.shell);
  ASSERT_EQ(rig.core.methods(), (std::vector<std::string>{"filemanager.openRoot"}));
  EXPECT_EQ(rig.core.sent[0].params, json::object());
  rig.core.answer("filemanager.openRoot", ScriptedCore::ok({{"root", nullptr}}));
  EXPECT_EQ(rig.core.methods(),
            (std::vector<std::string>{"filemanager.openRoot", "filemanager.blankKinds",
                                      "filemanager.tree"}));
  EXPECT_EQ(rig.lastParams("filemanager.tree"), (json{{"directory", ""}}));
  rig.core.answer("filemanager.blankKinds",
                  ScriptedCore::ok({{"kinds", {{{"id", "prodos"}, {"title", "ProDOS"}}}}}));
  EXPECT_EQ(rig.controller.blankKinds().size(), 1u);
  rig.core.answer(
      "filemanager.tree",
      ScriptedCore::ok({{"root", nullptr}, {"available", false}, {"nodes", json::array()}}));
  EXPECT_EQ(rig.controller.view().mode, FileTreeMode::noRoot);
  EXPECT_TRUE(rig.controller.view().nodes.empty());
}

TEST(FileManagerController, AFailedStartUpFailsTheTreeButOnlyForTheLatestStart) {
  Rig rig;
  rig.detach = rig.controller.attach(rig.shell);
  rig.core.setStatus(CoreStatus::running);  // a second start-up
  ASSERT_EQ(rig.core.count("filemanager.openRoot"), 2u);
  int changes = 0;
  auto unsubscribe = rig.controller.subscribe([&] { ++changes; });
  rig.core.answer(0, ScriptedCore::fail("filemanager.invalidPath", "媒体库目录不合格"));
  EXPECT_EQ(rig.controller.view().mode, FileTreeMode::pending)
      << "the older start's failure is stale";
  EXPECT_EQ(changes, 0);
  rig.core.answer(1, ScriptedCore::fail("filemanager.invalidPath", ""));
  EXPECT_EQ(rig.controller.view().mode, FileTreeMode::failed);
  EXPECT_EQ(rig.controller.view().message, "filemanager.invalidPath");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(rig.core.count("filemanager.tree"), 0u);
  EXPECT_TRUE(rig.shell.notices.empty()) << "the tree shows the failure, no notice";
}

TEST(FileManagerController, AnOlderStartUpSuccessDoesNotListTheRootTwice) {
  Rig rig;
  rig.detach = rig.controller.attach(rig.shell);
  rig.core.setStatus(CoreStatus::running);
  rig.core.answer(0, ScriptedCore::ok());
  EXPECT_EQ(rig.core.count("filemanager.tree"), 0u) << "stale start-up";
  EXPECT_EQ(rig.core.count("filemanager.blankKinds"), 1u) << "the kinds are asked in any case";
  // A change event meanwhile already asked for the root folder.
  rig.core.emit("filemanager.treeChanged");
  ASSERT_EQ(rig.core.count("filemanager.tree"), 1u);
  rig.core.answer(1, ScriptedCore::ok());
  EXPECT_EQ(rig.core.count("filemanager.tree"), 1u);
  EXPECT_EQ(rig.core.count("filemanager.blankKinds"), 2u);
  rig.core.answer("filemanager.tree", ScriptedCore::ok(treeResult({treeNode("a.dsk", "floppy")})));
  EXPECT_EQ(rig.controller.view().mode, FileTreeMode::ready);
}

TEST(FileManagerController, RepliesOfAnEarlierAttachmentAreDropped) {
  Rig rig;
  rig.attachReady({treeNode("a.dsk", "floppy")});
  rig.controller.openImage("a.dsk");
  const auto listed = rig.core.pending("filemanager.list");
  ASSERT_TRUE(listed);
  rig.detach();
  EXPECT_EQ(rig.core.subscriptions(), 0u);
  rig.controller.expandFolder("x");  // detached: nothing goes out
  rig.controller.renameItem("a.dsk", "b.dsk");
  rig.controller.chooseRoot();
  EXPECT_EQ(rig.core.sent.size(), *listed + 1);

  rig.detach = rig.controller.attach(rig.shell);
  rig.core.answer(*listed, ScriptedCore::ok(listResult({listEntry("HELLO")})));
  EXPECT_TRUE(rig.controller.listing().loading) << "a reply to the earlier attachment is dropped";
  EXPECT_TRUE(rig.controller.listing().entries.empty());
  EXPECT_EQ(rig.core.subscriptions(), 2u);
}

TEST(FileManagerController, ACoreThatStopsEmptiesEverythingAndRunningStartsOver) {
  Rig rig;
  rig.attachReady({treeNode("a.dsk", "floppy"), treeNode("b.dsk", "floppy")});
  rig.showImage("a.dsk", {listEntry("HELLO")});
  rig.controller.copyEntries({"HELLO"});
  rig.core.answer("filemanager.blankKinds",
                  ScriptedCore::ok({{"kinds", {{{"id", "prodos"}, {"title", "ProDOS"}}}}}));
  rig.controller.createImage("", "prodos", {});
  rig.core.answer("filemanager.createImage", ScriptedCore::ok({{"path", "新建磁盘镜像.po"}}));
  // The root is read again, still without the new image: it waits to be opened.
  ASSERT_TRUE(rig.core.answer(
      "filemanager.tree",
      ScriptedCore::ok(treeResult({treeNode("a.dsk", "floppy"), treeNode("b.dsk", "floppy")}))));
  // A user operation sent before the stop still answers after it.
  rig.controller.renameEntry("HELLO", "HI");
  int changes = 0;
  auto unsubscribe = rig.controller.subscribe([&] { ++changes; });

  const auto before = rig.core.sent.size();
  rig.core.setStatus(CoreStatus::starting);
  EXPECT_EQ(changes, 1);
  const auto view = rig.controller.view();
  EXPECT_EQ(view.mode, FileTreeMode::pending);
  EXPECT_TRUE(view.nodes.empty());
  EXPECT_EQ(rig.controller.listing(), win32::contracts::FileListingView{});
  EXPECT_TRUE(rig.controller.blankKinds().empty());
  EXPECT_FALSE(rig.controller.canPaste());
  EXPECT_EQ(rig.core.sent.size(), before);

  rig.core.answer("filemanager.rename", ScriptedCore::fail("filemanager.exists", "已有同名文件"));
  EXPECT_EQ(rig.shell.noticeTexts().back(), "已有同名文件");
  // The root reply that comes after a restart does not open the old pending image.
  rig.core.setStatus(CoreStatus::running);
  ASSERT_TRUE(rig.core.answer("filemanager.openRoot", ScriptedCore::ok()));
  ASSERT_TRUE(rig.core.answer(
      "filemanager.tree", ScriptedCore::ok(treeResult({treeNode("新建磁盘镜像.po", "floppy")}))));
  EXPECT_EQ(rig.controller.view().mode, FileTreeMode::ready);
  EXPECT_FALSE(rig.controller.listing().shown)
      << "the pending image was forgotten with the restart";
}

TEST(FileManagerController, ImageEventsRefreshOnlyTheShownImage) {
  Rig rig;
  rig.attachReady({treeNode("a.dsk", "floppy"), treeNode("game.nes", "cartridge", 40976)});
  rig.core.emit("media.changed");
  rig.core.emit("filemanager.imageChanged", {{"image", "a.dsk"}});
  EXPECT_EQ(rig.core.count("filemanager.list"), 0u) << "nothing shown";

  rig.showImage("a.dsk", {listEntry("HELLO")});
  rig.core.emit("filemanager.imageChanged", {{"image", "b.dsk"}});
  rig.core.emit("filemanager.imageChanged", json::array());
  rig.core.emit("something.else", {{"image", "a.dsk"}});
  EXPECT_EQ(rig.core.count("filemanager.list"), 1u);
  rig.core.emit("filemanager.imageChanged", {{"image", "a.dsk"}});
  rig.core.emit("media.changed");
  EXPECT_EQ(rig.core.count("filemanager.list"), 3u);

  // A shown cartridge is no floppy image: media changes ask for nothing.
  rig.controller.openImage("game.nes");
  rig.core.emit("media.changed");
  EXPECT_EQ(rig.core.count("filemanager.list"), 3u);
}

TEST(FileManagerController, ListenersMayUnsubscribeDuringANotification) {
  Rig rig;
  std::vector<int> calls;
  std::function<void()> second;
  auto first = rig.controller.subscribe([&] {
    calls.push_back(1);
    second();
  });
  second = rig.controller.subscribe([&] { calls.push_back(2); });
  auto third = rig.controller.subscribe([&] { calls.push_back(3); });
  rig.attachReady({});
  rig.controller.cutItems({"x"});
  EXPECT_EQ(calls, (std::vector<int>{1, 3, 1, 3}))
      << "the root reply and the cut each notified once";
  EXPECT_GE(rig.shell.viewChanges, 2);
  second();  // twice: harmless

  auto controller = std::make_unique<win32::logic::FileManagerController>(
      rig.core, rig.core, rig.dropped, rig.confirmation);
  auto late = controller->subscribe([] {});
  controller->attach(rig.shell);
  ASSERT_TRUE(rig.core.pending("filemanager.openRoot"));
  controller.reset();
  late();  // after the controller is gone: harmless
  EXPECT_TRUE(rig.core.answer("filemanager.openRoot", ScriptedCore::ok()));
  EXPECT_EQ(rig.core.subscriptions(), 2u) << "only the rig's own controller is still subscribed";
}

TEST(FileManagerController, OperationsWhileDetachedSendAndReportNothing) {
  Rig rig;
  rig.controller.loadIntoDrive("a.dsk", 0);
  rig.controller.undo();
  rig.controller.createImage("", "prodos",
                             [](const std::string&) { ADD_FAILURE() << "no callback"; });
  rig.controller.removeItems({"a.dsk"});
  bool exported = false;
  rig.controller.exportEntries({"HELLO"}, [&](std::vector<win32::contracts::DiskExportItem> items) {
    exported = items.empty();
  });
  EXPECT_TRUE(exported) << "the export answers at once with nothing";
  EXPECT_TRUE(rig.core.sent.empty());
  EXPECT_TRUE(rig.confirmation.asked.empty());
  EXPECT_TRUE(rig.shell.notices.empty());
}

}  // namespace
}  // namespace velbra::tests::filemanager
