// The shown item: listings of a floppy image, their summary and failures, walking folders inside
// it, previews of other files, and the blank-image kinds.

#include <gtest/gtest.h>

#include "file_manager_rig.hpp"

namespace velbra::tests::filemanager {
namespace {

using win32::contracts::FileEntryView;

std::vector<json> libraryNodes() {
  return {treeNode("games", "folder"),
          treeNode("a.dsk", "floppy", 143360),
          treeNode("b.dsk", "floppy", 143360),
          treeNode("Game.nes", "cartridge", 40976),
          treeNode("notes.tar.gz", "unsupported"),
          treeNode("README", "unsupported"),
          treeNode(".hidden", "unsupported")};
}

TEST(FileManagerListing, AFloppyImageListsWithItsSummary) {
  Rig rig;
  rig.attachReady(libraryNodes());
  int changes = 0;
  auto unsubscribe = rig.controller.subscribe([&] { ++changes; });
  rig.controller.openImage("a.dsk");
  EXPECT_EQ(changes, 1);
  auto shown = rig.controller.listing();
  EXPECT_TRUE(shown.shown);
  EXPECT_TRUE(shown.loading);
  EXPECT_EQ(shown.name, "a.dsk");
  EXPECT_EQ(shown.kind, "floppy");
  EXPECT_EQ(shown.summary, "") << "no summary while loading";
  EXPECT_EQ(rig.lastParams("filemanager.list"),
            (json{{"image", "a.dsk"}, {"directory", json::array()}}));

  auto result = listResult({listEntry("HELLO", false, 12800), listEntry("GAMES", true)}, 3);
  result["entries"][0]["sizeIsAllocated"] = true;
  result["entries"][0]["modified"] = "2026-11-25 14:30";
  result["entries"][0]["locked"] = true;
  rig.core.answer("filemanager.list", ScriptedCore::ok(result));
  EXPECT_EQ(changes, 2);
  shown = rig.controller.listing();
  EXPECT_FALSE(shown.loading);
  EXPECT_FALSE(shown.failed);
  EXPECT_EQ(shown.format, "appledos33");
  EXPECT_EQ(shown.summary, "Apple DOS 3.3 · 每道 16 扇区\n容量 140 KB · 可用 114 KB");
  EXPECT_EQ(shown.undoDepth, 3);
  EXPECT_EQ(shown.drive, -1);
  EXPECT_TRUE(shown.writable);
  EXPECT_EQ(shown.entries,
            (std::vector<FileEntryView>{{"HELLO", false, "A", "≈12,800", "2026-11-25 14:30", true},
                                        {"GAMES", true, "文件夹", "", "", false}}));
  EXPECT_TRUE(rig.shell.notices.empty());

  // Without Apple sectors the first line is the format name alone.
  rig.core.emit("filemanager.imageChanged", {{"image", "a.dsk"}});
  auto fat = listResult({});
  fat["fileSystem"]["formatName"] = "FAT12";
  fat["fileSystem"]["sectorsPerTrack"] = nullptr;
  fat["capacity"] = 1474560;
  fat["freeSpace"] = 1536;
  rig.core.answer("filemanager.list", ScriptedCore::ok(fat));
  EXPECT_EQ(rig.controller.listing().summary, "FAT12\n容量 1.41 MB · 可用 1.5 KB");

  // Showing the same item again sends nothing and keeps the folder.
  const auto sent = rig.core.sent.size();
  rig.controller.openImage("a.dsk");
  rig.controller.openImage("games");  // a folder is never shown
  rig.controller.openImage("nowhere.dsk");
  EXPECT_EQ(rig.core.sent.size(), sent);
  EXPECT_EQ(rig.controller.listing().image, "a.dsk");
}

TEST(FileManagerListing, FailuresShowInThePaneNeverAsNotices) {
  struct Case {
    const char* what;
    ScriptedCore::Reply reply;
    const char* message;
  };
  auto brokenUndo = listResult({listEntry("HELLO")});
  brokenUndo["undoDepth"] = -1;
  auto brokenSize = listResult({listEntry("HELLO")});
  brokenSize["entries"][0]["size"] = 1.5;
  auto noLocked = listResult({listEntry("HELLO")});
  noLocked["entries"][0].erase("locked");
  const std::vector<Case> cases{
      {"core error", ScriptedCore::fail("filemanager.corrupt", "镜像已损坏"), "镜像已损坏"},
      {"code only", ScriptedCore::fail("filemanager.unknownFormat", ""),
       "filemanager.unknownFormat"},
      {"entryNotFound at the root", ScriptedCore::fail("filemanager.entryNotFound", "找不到"),
       "找不到"},
      {"undoDepth -1", ScriptedCore::ok(brokenUndo), "读到的镜像内容不合格"},
      {"size 1.5", ScriptedCore::ok(brokenSize), "读到的镜像内容不合格"},
      {"no locked", ScriptedCore::ok(noLocked), "读到的镜像内容不合格"},
      {"result null", ScriptedCore::ok(nullptr), "读到的镜像内容不合格"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.attachReady(libraryNodes());
    rig.showImage("a.dsk", {listEntry("HELLO", false, 100)});
    auto drive = listResult({listEntry("HELLO")}, 4);
    drive["drive"] = 0;
    rig.core.emit("media.changed");
    rig.core.answer("filemanager.list", ScriptedCore::ok(drive));
    ASSERT_EQ(rig.controller.listing().drive, 0);
    rig.core.emit("media.changed");
    rig.core.answer("filemanager.list", c.reply);
    const auto shown = rig.controller.listing();
    EXPECT_TRUE(shown.failed);
    EXPECT_FALSE(shown.loading);
    EXPECT_EQ(shown.message, c.message);
    EXPECT_TRUE(shown.entries.empty());
    EXPECT_EQ(shown.summary, "");
    EXPECT_EQ(shown.format, "");
    EXPECT_EQ(shown.drive, -1);
    EXPECT_EQ(shown.undoDepth, 0);
    EXPECT_FALSE(shown.writable);
    EXPECT_TRUE(shown.shown);
    EXPECT_TRUE(rig.shell.notices.empty());
  }
}

TEST(FileManagerListing, WalkingFoldersInsideTheImage) {
  Rig rig;
  rig.attachReady(libraryNodes());
  rig.showImage("a.dsk", {listEntry("HELLO"), listEntry("GAMES", true)});
  const auto sent = rig.core.sent.size();
  rig.controller.enterFolder("HELLO");  // a file
  rig.controller.enterFolder("MISSING");
  rig.controller.goUp();  // at the root
  EXPECT_EQ(rig.core.sent.size(), sent);

  rig.controller.enterFolder("GAMES");
  EXPECT_TRUE(rig.controller.listing().loading);
  EXPECT_EQ(rig.lastParams("filemanager.list"),
            (json{{"image", "a.dsk"}, {"directory", {"GAMES"}}}));
  rig.core.answer("filemanager.list", ScriptedCore::ok(listResult({listEntry("SUB", true)})));
  rig.controller.enterFolder("SUB");
  rig.core.answer("filemanager.list", ScriptedCore::ok(listResult({})));
  EXPECT_EQ(rig.controller.listing().directory, (std::vector<std::string>{"GAMES", "SUB"}));

  // An event keeps the folder; a folder deleted meanwhile falls back to the root quietly.
  rig.core.emit("filemanager.imageChanged", {{"image", "a.dsk"}});
  EXPECT_EQ(rig.lastParams("filemanager.list")["directory"], (json{"GAMES", "SUB"}));
  rig.core.answer("filemanager.list", ScriptedCore::fail("filemanager.entryNotFound", "找不到"));
  EXPECT_EQ(rig.lastParams("filemanager.list")["directory"], json::array());
  rig.core.answer("filemanager.list", ScriptedCore::ok(listResult({listEntry("HELLO")})));
  EXPECT_FALSE(rig.controller.listing().failed);
  EXPECT_TRUE(rig.controller.listing().directory.empty());
  EXPECT_TRUE(rig.shell.notices.empty());

  rig.controller.enterFolder("HELLO");
  rig.showImage("b.dsk", {listEntry("GAMES", true)});
  rig.controller.enterFolder("GAMES");
  rig.core.answer("filemanager.list", ScriptedCore::ok(listResult({})));
  rig.controller.goUp();
  EXPECT_EQ(rig.lastParams("filemanager.list")["directory"], json::array());
}

TEST(FileManagerListing, SwitchingImagesDropsTheEarlierListing) {
  Rig rig;
  rig.attachReady(libraryNodes());
  rig.controller.openImage("a.dsk");
  const auto first = rig.core.pending("filemanager.list");
  rig.controller.openImage("b.dsk");
  const auto second = rig.core.pending("filemanager.list").value() + 1;
  rig.core.answer(second, ScriptedCore::ok(listResult({listEntry("B-FILE")})));
  rig.core.answer(*first, ScriptedCore::ok(listResult({listEntry("A-FILE")})));
  EXPECT_EQ(rig.controller.listing().image, "b.dsk");
  ASSERT_EQ(rig.controller.listing().entries.size(), 1u);
  EXPECT_EQ(rig.controller.listing().entries[0].name, "B-FILE");

  // A preview also makes an image's listing on its way stale.
  rig.controller.openImage("a.dsk");
  const auto third = rig.core.pending("filemanager.list");
  rig.controller.openImage("Game.nes");
  rig.core.answer(*third, ScriptedCore::ok(listResult({listEntry("A-FILE")})));
  EXPECT_EQ(rig.controller.listing().kind, "cartridge");
  EXPECT_EQ(rig.controller.listing().entries.at(0).name, "Game.nes");
}

TEST(FileManagerListing, PreviewsOfOtherFilesAskNothing) {
  Rig rig;
  rig.attachReady(libraryNodes());
  const auto sent = rig.core.sent.size();
  rig.controller.openImage("Game.nes");
  auto shown = rig.controller.listing();
  EXPECT_EQ(shown.entries,
            (std::vector<FileEntryView>{{"Game.nes", false, "NES", "40,976", "", false}}));
  EXPECT_FALSE(shown.failed);
  EXPECT_EQ(shown.summary, "");
  struct Unsupported {
    const char* path;
    const char* message;
  };
  for (const auto& c : std::vector<Unsupported>{{"notes.tar.gz", "不支持的文件类型（.gz）"},
                                                {"README", "不支持的文件类型"},
                                                {".hidden", "不支持的文件类型"}}) {
    rig.controller.openImage(c.path);
    shown = rig.controller.listing();
    EXPECT_TRUE(shown.failed) << c.path;
    EXPECT_EQ(shown.message, c.message);
    EXPECT_TRUE(shown.entries.empty());
  }
  EXPECT_EQ(rig.core.sent.size(), sent);
}

TEST(FileManagerListing, DetachedOpenRecordsTheItemButSendsNothing) {
  Rig rig;
  rig.attachReady(libraryNodes());
  rig.detach();
  const auto sent = rig.core.sent.size();
  rig.controller.openImage("a.dsk");
  EXPECT_TRUE(rig.controller.listing().shown);
  EXPECT_TRUE(rig.controller.listing().loading);
  EXPECT_EQ(rig.core.sent.size(), sent);
}

TEST(FileManagerListing, BlankKindsKeepTheLastGoodList) {
  Rig rig;
  rig.attachReady({});
  rig.core.answer(
      "filemanager.blankKinds",
      ScriptedCore::ok({{"kinds",
                         {{{"id", "fat1440"}, {"title", "1.44 MB 软盘"}, {"extension", "img"}},
                          {{"id", "appledos33"}, {"title", "DOS 3.3"}}}}}));
  EXPECT_EQ(rig.controller.blankKinds(),
            (std::vector<win32::contracts::BlankImageKind>{{"fat1440", "1.44 MB 软盘"},
                                                           {"appledos33", "DOS 3.3"}}));
  const auto kept = rig.controller.blankKinds();
  for (const auto& reply : {ScriptedCore::ok({{"kinds", {{{"id", "fat720"}}}}}),
                            ScriptedCore::fail("core.unavailable", "内核没有运行")}) {
    rig.core.setStatus(win32::contracts::CoreStatus::running);
    rig.core.answer("filemanager.openRoot", ScriptedCore::ok());
    rig.core.answer("filemanager.blankKinds", reply);
    EXPECT_EQ(rig.controller.blankKinds(), kept);
  }
  EXPECT_TRUE(rig.shell.notices.empty());
}

}  // namespace
}  // namespace velbra::tests::filemanager
