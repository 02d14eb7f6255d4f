// The library's folder tree and the operations on host items, over the scripted core.

#include <gtest/gtest.h>

#include "file_manager_rig.hpp"

namespace velbra::tests::filemanager {
namespace {

using win32::contracts::FileTreeNodeView;

// The root with one folder "games" that holds a folder "games/old" and an image.
void expandGames(Rig& rig) {
  rig.controller.expandFolder("games");
  ASSERT_TRUE(
      rig.core.answer("filemanager.tree",
                      ScriptedCore::ok(treeResult({treeNode("games/old", "folder"),
                                                   treeNode("games/b.dsk", "floppy", 143360)}))));
}

TEST(FileManagerTree, RootRepliesDecideTheMode) {
  struct Case {
    const char* what;
    ScriptedCore::Reply reply;
    FileTreeMode mode;
    const char* message;
    const char* root;
    std::size_t nodes;
  };
  const std::vector<Case> cases{
      {"no root, whatever available says",
       ScriptedCore::ok(treeResult({treeNode("x", "folder")}, "", true)), FileTreeMode::noRoot, "",
       "", 0},
      {"root missing", ScriptedCore::ok(treeResult({}, "/gone", false)), FileTreeMode::rootMissing,
       "", "/gone", 0},
      {"ready", ScriptedCore::ok(treeResult({treeNode("a.dsk", "floppy")})), FileTreeMode::ready,
       "", "/media", 1},
      {"failed", ScriptedCore::fail("filemanager.invalidPath", "路径不合格"), FileTreeMode::failed,
       "路径不合格", "", 0},
      {"no nodes", ScriptedCore::ok({{"root", "/media"}, {"available", true}}),
       FileTreeMode::failed, "读到的目录内容不合格", "", 0},
      {"negative size",
       ScriptedCore::ok(treeResult({treeNode("a.dsk", "floppy"), json{{"path", "b"},
                                                                      {"name", "b"},
                                                                      {"directory", false},
                                                                      {"kind", "floppy"},
                                                                      {"size", -1}}})),
       FileTreeMode::failed, "读到的目录内容不合格", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.detach = rig.controller.attach(rig.shell);
    rig.core.answer("filemanager.openRoot", ScriptedCore::ok());
    rig.core.answer("filemanager.tree", c.reply);
    const auto view = rig.controller.view();
    EXPECT_EQ(view.mode, c.mode);
    EXPECT_EQ(view.message, c.message);
    EXPECT_EQ(view.root, c.root);
    EXPECT_EQ(view.nodes.size(), c.nodes);
    EXPECT_TRUE(rig.shell.notices.empty());
  }
}

TEST(FileManagerTree, FoldersLoadOnceFlattenDepthFirstAndSurviveARootReRead) {
  Rig rig;
  rig.attachReady({treeNode("games", "folder"), treeNode("z.dsk", "floppy")});
  expandGames(rig);
  rig.controller.expandFolder("games/old");
  rig.core.answer("filemanager.tree",
                  ScriptedCore::ok(treeResult({treeNode("games/old/c.dsk", "floppy")})));
  EXPECT_EQ(rig.pathsShown(), (std::vector<std::string>{"games", "games/old", "games/old/c.dsk",
                                                        "games/b.dsk", "z.dsk"}));
  const auto sent = rig.core.sent.size();
  rig.controller.expandFolder("games");
  EXPECT_EQ(rig.core.sent.size(), sent) << "a loaded folder is not asked for again";

  // The change event re-reads the root and every loaded folder, in key order; an unchanged tree
  // redraws nothing.
  const auto views = rig.shell.viewChanges;
  rig.core.emit("filemanager.treeChanged");
  ASSERT_EQ(rig.core.sent.size(), sent + 3);
  EXPECT_EQ(rig.core.sent[sent].params, (json{{"directory", ""}}));
  EXPECT_EQ(rig.core.sent[sent + 1].params, (json{{"directory", "games"}}));
  EXPECT_EQ(rig.core.sent[sent + 2].params, (json{{"directory", "games/old"}}));
  rig.core.answer(
      sent,
      ScriptedCore::ok(treeResult({treeNode("games", "folder"), treeNode("z.dsk", "floppy")})));
  rig.core.answer(
      sent + 1, ScriptedCore::ok(treeResult(
                    {treeNode("games/old", "folder"), treeNode("games/b.dsk", "floppy", 143360)})));
  rig.core.answer(sent + 2, ScriptedCore::ok(treeResult({treeNode("games/old/c.dsk", "floppy")})));
  EXPECT_EQ(rig.shell.viewChanges, views);
  EXPECT_EQ(rig.pathsShown().size(), 5u) << "every expanded folder stays expanded";

  // A subfolder that went unavailable loses its children quietly; the root stays ready.
  rig.core.emit("filemanager.treeChanged");
  rig.core.answer(
      sent + 3,
      ScriptedCore::ok(treeResult({treeNode("games", "folder"), treeNode("z.dsk", "floppy")})));
  rig.core.answer(sent + 4, ScriptedCore::ok(treeResult({}, "/media", false)));
  rig.core.answer(sent + 5, ScriptedCore::fail("filemanager.invalidPath", "不存在"));
  EXPECT_EQ(rig.pathsShown(), (std::vector<std::string>{"games", "z.dsk"}));
  EXPECT_EQ(rig.controller.view().mode, FileTreeMode::ready);
  EXPECT_TRUE(rig.shell.notices.empty());
}

TEST(FileManagerTree, OnlyTheNewestRequestForAFolderCounts) {
  Rig rig;
  rig.attachReady({treeNode("games", "folder")});
  rig.controller.expandFolder("games");
  rig.controller.expandFolder("games");  // still outstanding: asked again
  ASSERT_EQ(rig.core.count("filemanager.tree"), 3u);
  rig.core.answer(4, ScriptedCore::ok(treeResult({treeNode("games/new.dsk", "floppy")})));
  rig.core.answer(3, ScriptedCore::ok(treeResult({treeNode("games/old.dsk", "floppy")})));
  EXPECT_EQ(rig.pathsShown(), (std::vector<std::string>{"games", "games/new.dsk"}));

  // Nothing asked before a newly chosen root counts.
  rig.controller.expandFolder("other");
  rig.controller.chooseRoot();
  rig.core.answer("filemanager.pickRoot",
                  ScriptedCore::ok({{"canceled", false}, {"root", "/new"}}));
  rig.core.answer("filemanager.tree",
                  ScriptedCore::ok(treeResult({treeNode("other/x.dsk", "floppy")})));
  EXPECT_EQ(rig.pathsShown(), (std::vector<std::string>{"games", "games/new.dsk"}))
      << "the old root's view stays until the new root answers";
  rig.core.answer("filemanager.tree",
                  ScriptedCore::ok(treeResult({treeNode("n.dsk", "floppy")}, "/new")));
  EXPECT_EQ(rig.pathsShown(), (std::vector<std::string>{"n.dsk"}));
  EXPECT_EQ(rig.controller.view().root, "/new");
}

TEST(FileManagerTree, ChoosingARootThatIsCanceledOrFailsChangesNothing) {
  Rig rig;
  rig.attachReady({treeNode("a.dsk", "floppy")});
  rig.controller.copyItems({"a.dsk"});
  const auto sent = rig.core.sent.size();
  rig.controller.chooseRoot();
  rig.core.answer("filemanager.pickRoot", ScriptedCore::ok({{"canceled", true}}));
  rig.controller.chooseRoot();
  rig.core.answer("filemanager.pickRoot", ScriptedCore::ok(json::array()));
  rig.controller.chooseRoot();
  rig.core.answer("filemanager.pickRoot",
                  ScriptedCore::fail("filemanager.invalidPath", "不能用这个目录"));
  EXPECT_EQ(rig.core.sent.size(), sent + 3);
  EXPECT_TRUE(rig.controller.canPasteItems());
  EXPECT_EQ(rig.shell.noticeTexts(), (std::vector<std::string>{"不能用这个目录"}));
  EXPECT_EQ(rig.shell.notices.back().kind, win32::contracts::kNoticeError);
  // A chosen root empties both clipboards and the shown item.
  rig.controller.chooseRoot();
  rig.core.answer("filemanager.pickRoot", ScriptedCore::ok({{"canceled", false}, {"root", "/x"}}));
  EXPECT_FALSE(rig.controller.canPasteItems());
}

TEST(FileManagerTree, RemovingAsksWithTheRightWordsAndForgetsTheShownItem) {
  Rig rig;
  rig.attachReady({treeNode("游戏", "folder"), treeNode("a.dsk", "floppy")});
  rig.controller.expandFolder("游戏");
  rig.core.answer("filemanager.tree",
                  ScriptedCore::ok(treeResult({treeNode("游戏/b.dsk", "floppy")})));
  rig.confirmation.answer = false;
  rig.controller.removeItems({"游戏"});
  rig.controller.removeItems({"a.dsk"});
  rig.controller.removeItems({"x/missing.dsk"});
  rig.controller.removeItems({"a.dsk", "游戏", "c"});
  rig.controller.removeItems({});
  EXPECT_EQ(
      rig.confirmation.asked,
      (std::vector<Question>{{"删除", "删除文件夹“游戏”及里面的全部内容？它们会被移进回收站。"},
                             {"删除", "删除“a.dsk”？它会被移进回收站。"},
                             {"删除", "删除“missing.dsk”？它会被移进回收站。"},
                             {"删除", "删除选中的 3 项？它们会被移进回收站。"}}));
  EXPECT_EQ(rig.core.count("filemanager.removeItems"), 0u) << "declined: nothing sent";

  // Removing the folder that holds the shown image clears it and drops its listing on the way.
  rig.controller.openImage("游戏/b.dsk");
  const auto listing = rig.core.pending("filemanager.list");
  rig.confirmation.answer = true;
  rig.controller.removeItems({"游戏"});
  EXPECT_EQ(rig.lastParams("filemanager.removeItems"), (json{{"paths", {"游戏"}}}));
  rig.core.answer("filemanager.removeItems", ScriptedCore::ok());
  EXPECT_FALSE(rig.controller.listing().shown);
  rig.core.answer(*listing, ScriptedCore::ok(listResult({listEntry("HELLO")})));
  EXPECT_FALSE(rig.controller.listing().shown);
}

TEST(FileManagerTree, MovingAndRenamingCarryTheShownItemAlong) {
  Rig rig;
  rig.attachReady({treeNode("games", "folder"), treeNode("a.dsk", "floppy")});
  expandGames(rig);
  rig.showImage("games/b.dsk", {listEntry("HELLO")});
  const auto lists = rig.core.count("filemanager.list");

  // Renaming the folder of the shown image: the path and name follow, nothing is listed again.
  rig.controller.renameItem("games", "spiele");
  EXPECT_EQ(rig.lastParams("filemanager.renameItem"),
            (json{{"path", "games"}, {"name", "spiele"}}));
  rig.core.answer("filemanager.renameItem", ScriptedCore::ok({{"path", "spiele"}}));
  EXPECT_EQ(rig.controller.listing().image, "spiele/b.dsk");
  EXPECT_EQ(rig.controller.listing().name, "b.dsk");
  EXPECT_EQ(rig.controller.listing().entries.size(), 1u);
  EXPECT_EQ(rig.core.count("filemanager.list"), lists);
  EXPECT_EQ(rig.lastParams("filemanager.tree"), (json{{"directory", "spiele"}}));

  // A move into a nested folder asks in the folder's name, reloads the chain, and relocates.
  rig.confirmation.answer = false;
  rig.controller.moveItems({"a.dsk"}, "games/old");
  rig.controller.moveItems({"a.dsk", "spiele"}, "");
  EXPECT_EQ(rig.confirmation.asked, (std::vector<Question>{{"移动", "把“a.dsk”移动到文件夹“old”？"},
                                                           {"移动", "把选中的 2 项移动到目录？"}}));
  EXPECT_EQ(rig.core.count("filemanager.moveItems"), 0u);
  rig.confirmation.answer = true;
  rig.controller.moveItems({"spiele/b.dsk"}, "x/y");
  const auto before = rig.core.sent.size();
  rig.core.answer("filemanager.moveItems", ScriptedCore::ok({{"paths", {"x/y/b.dsk"}}}));
  EXPECT_EQ(rig.controller.listing().image, "x/y/b.dsk");
  std::vector<json> asked;
  for (auto i = before; i < rig.core.sent.size(); ++i)
    asked.push_back(rig.core.sent[i].params["directory"]);
  EXPECT_EQ(asked, (std::vector<json>{"x", "x/y", "x", "x/y"}))
      << "the chain to the target, then the shown item's chain (x is not loaded yet)";

  // A result with fewer paths than asked relocates nothing.
  rig.controller.moveItems({"x/y/b.dsk", "a.dsk"}, "");
  rig.core.answer("filemanager.moveItems", ScriptedCore::ok({{"paths", {"b.dsk"}}}));
  EXPECT_EQ(rig.controller.listing().image, "x/y/b.dsk");
  // A failed move changes nothing and says why.
  rig.controller.moveItems({"x/y/b.dsk"}, "x/y/b.dsk/in");
  rig.core.answer("filemanager.moveItems",
                  ScriptedCore::fail("filemanager.moveIntoSelf", "不能移进自己"));
  EXPECT_EQ(rig.shell.noticeTexts().back(), "不能移进自己");
}

TEST(FileManagerTree, ItemClipboardPastesCopiesAgainAndCutsOnce) {
  Rig rig;
  rig.attachReady({treeNode("a.dsk", "floppy"), treeNode("games", "folder")});
  rig.controller.copyItems({});
  EXPECT_FALSE(rig.controller.canPasteItems());
  rig.controller.copyItems({"a.dsk"});
  EXPECT_TRUE(rig.controller.cutItemPaths().empty());
  rig.controller.pasteItems("games");
  rig.core.answer("filemanager.copyItems", ScriptedCore::ok({{"paths", {"games/a.dsk"}}}));
  rig.controller.pasteItems("games");
  EXPECT_EQ(rig.core.count("filemanager.copyItems"), 2u);
  EXPECT_EQ(rig.lastParams("filemanager.copyItems"),
            (json{{"paths", {"a.dsk"}}, {"target", "games"}}));
  EXPECT_TRUE(rig.confirmation.asked.empty()) << "a copy asks nothing";
  EXPECT_TRUE(rig.controller.canPasteItems());

  rig.controller.cutItems({"a.dsk"});
  EXPECT_EQ(rig.controller.cutItemPaths(), (std::vector<std::string>{"a.dsk"}));
  rig.confirmation.answer = false;
  rig.controller.pasteItems("games");
  EXPECT_EQ(rig.core.count("filemanager.moveItems"), 0u);
  rig.confirmation.answer = true;
  rig.controller.pasteItems("games");
  rig.core.answer("filemanager.moveItems", ScriptedCore::fail("filemanager.exists", "已有同名"));
  EXPECT_TRUE(rig.controller.canPasteItems()) << "a failed paste keeps the cut";
  rig.controller.pasteItems("games");
  rig.core.answer("filemanager.moveItems", ScriptedCore::ok({{"paths", {"games/a.dsk"}}}));
  EXPECT_FALSE(rig.controller.canPasteItems());
  EXPECT_TRUE(rig.controller.cutItemPaths().empty());
  EXPECT_EQ(rig.confirmation.asked.back(), (Question{"移动", "把“a.dsk”移动到文件夹“games”？"}));
}

TEST(FileManagerTree, CopyingInDroppedFiles) {
  Rig rig;
  rig.detach = rig.controller.attach(rig.shell);
  rig.core.answer("filemanager.openRoot", ScriptedCore::ok());
  rig.core.answer(
      "filemanager.tree",
      ScriptedCore::ok({{"root", nullptr}, {"available", false}, {"nodes", json::array()}}));
  rig.controller.copyInPaths({"/home/u/a.dsk"}, "");
  EXPECT_EQ(rig.core.count("filemanager.copyInDropped"), 0u) << "no root: nothing sent";
  EXPECT_TRUE(rig.dropped.added.empty());
  EXPECT_TRUE(rig.shell.notices.empty());

  rig.core.emit("filemanager.treeChanged");
  rig.core.answer("filemanager.tree", ScriptedCore::ok(treeResult({treeNode("games", "folder")})));
  rig.dropped.refuse = true;
  rig.controller.copyInPaths({"/home/u/a.dsk"}, "games");
  EXPECT_EQ(rig.shell.noticeTexts(), (std::vector<std::string>{"拖入的文件无法读取"}));
  rig.dropped.refuse = false;
  rig.controller.copyInPaths({"/home/u/a.dsk", "/home/u/坏.dsk", "/home/u/c.dsk"}, "games");
  EXPECT_EQ(rig.lastParams("filemanager.copyInDropped"),
            (json{{"directory", "games"}, {"droppedIds", {1, 2, 3}}}));
  rig.core.answer("filemanager.copyInDropped",
                  ScriptedCore::ok({{"outcomes",
                                     {{{"name", "a.dsk"}, {"ok", true}, {"message", ""}},
                                      {{"name", "坏.dsk"}, {"ok", false}, {"message", "读不出来"}},
                                      {{"name", "c.dsk"}, {"ok", false}}}}}));
  EXPECT_EQ(
      rig.shell.noticeTexts(),
      (std::vector<std::string>{"拖入的文件无法读取", "坏.dsk：读不出来", "c.dsk：复制失败"}));
  EXPECT_EQ(rig.lastParams("filemanager.tree"), (json{{"directory", "games"}}));
  // The shell refuses ids it no longer knows; that failure is shown as it is.
  rig.controller.copyInPaths({"/home/u/a.dsk"}, "");
  rig.core.answer("filemanager.copyInDropped", ScriptedCore::fail("filemanager.droppedNotFound",
                                                                  "拖入的文件已失效，请重新拖入"));
  EXPECT_EQ(rig.shell.noticeTexts().back(), "拖入的文件已失效，请重新拖入");
}

TEST(FileManagerTree, OpeningFilesByKindReportsWhatWasDone) {
  Rig rig;
  rig.attachReady({});
  struct Case {
    std::function<void()> act;
    const char* method;
    json params;
    const char* notice;  // empty: none
  };
  auto& c = rig.controller;
  const std::vector<Case> cases{
      {[&] { c.loadIntoDrive("games/a.dsk", 1); },
       "filemanager.loadImage",
       {{"image", "games/a.dsk"}, {"drive", 1}},
       "已载入软驱 B：a.dsk"},
      {[&] { c.loadIntoDrive("a.dsk", 0); },
       "filemanager.loadImage",
       {{"image", "a.dsk"}, {"drive", 0}},
       "已载入软驱 A：a.dsk"},
      {[&] { c.runCartridge("roms/Game.nes"); },
       "filemanager.runCartridge",
       {{"file", "roms/Game.nes"}},
       "已运行卡带：Game.nes"},
      {[&] { c.loadTape("t/song.wav"); },
       "filemanager.loadTape",
       {{"file", "t/song.wav"}},
       "已载入磁带：song.wav"},
      {[&] { c.openFile("p.png"); }, "filemanager.openFile", {{"file", "p.png"}}, ""},
      {[&] { c.revealImage("a.dsk"); }, "filemanager.revealImage", {{"image", "a.dsk"}}, ""},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.method);
    rig.shell.notices.clear();
    one.act();
    EXPECT_EQ(rig.lastParams(one.method), one.params);
    rig.core.answer(one.method, ScriptedCore::ok());
    if (*one.notice) {
      ASSERT_EQ(rig.shell.notices.size(), 1u);
      EXPECT_EQ(rig.shell.notices[0].text, one.notice);
      EXPECT_EQ(rig.shell.notices[0].kind, win32::contracts::kNoticeSuccess);
    } else {
      EXPECT_TRUE(rig.shell.notices.empty());
    }
    one.act();
    rig.core.answer(one.method, ScriptedCore::fail("filemanager.openUnavailable",
                                                   "无法用系统的程序打开文件：没有"));
    EXPECT_EQ(rig.shell.noticeTexts().back(), "无法用系统的程序打开文件：没有");
  }
}

TEST(FileManagerTree, NewFoldersAndImagesWithAndWithoutAPath) {
  Rig rig;
  rig.attachReady({treeNode("games", "folder")});
  std::vector<std::string> made;
  rig.controller.makeItemFolder("games", [&](const std::string& path) { made.push_back(path); });
  EXPECT_EQ(rig.lastParams("filemanager.makeFolder"),
            (json{{"directory", "games"}, {"name", "新建文件夹"}}));
  const auto trees = rig.core.count("filemanager.tree");
  rig.core.answer("filemanager.makeFolder", ScriptedCore::ok());
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(rig.core.count("filemanager.tree"), trees) << "no path: nothing reloaded";
  rig.controller.makeItemFolder("games", [&](const std::string& path) { made.push_back(path); });
  rig.core.answer("filemanager.makeFolder", ScriptedCore::ok({{"path", "games/新建文件夹 (2)"}}));
  EXPECT_EQ(made, (std::vector<std::string>{"games/新建文件夹 (2)"}));
  EXPECT_EQ(rig.lastParams("filemanager.tree"), (json{{"directory", "games"}}));
  rig.core.answer("filemanager.tree",
                  ScriptedCore::ok(treeResult({treeNode("games/新建文件夹 (2)", "folder")})));

  // A new blank image opens as soon as the tree lists it, and not before.
  rig.controller.createImage("games", "prodos",
                             [&](const std::string& path) { made.push_back(path); });
  EXPECT_EQ(rig.lastParams("filemanager.createImage"),
            (json{{"directory", "games"}, {"kind", "prodos"}}));
  rig.core.answer("filemanager.createImage", ScriptedCore::ok({{"path", "games/新建磁盘镜像.po"}}));
  EXPECT_EQ(made.back(), "games/新建磁盘镜像.po");
  EXPECT_EQ(rig.shell.noticeTexts().back(), "已新建磁盘镜像：新建磁盘镜像.po");
  rig.core.answer("filemanager.tree",
                  ScriptedCore::ok(treeResult({treeNode("games/新建文件夹 (2)", "folder")})));
  EXPECT_FALSE(rig.controller.listing().shown);
  rig.core.emit("filemanager.treeChanged");
  rig.core.answer("filemanager.tree", ScriptedCore::ok(treeResult({treeNode("games", "folder")})));
  rig.core.answer(
      "filemanager.tree",
      ScriptedCore::ok(treeResult({treeNode("games/新建文件夹 (2)", "folder"),
                                   treeNode("games/新建磁盘镜像.po", "floppy", 143360)})));
  EXPECT_TRUE(rig.controller.listing().shown);
  EXPECT_EQ(rig.controller.listing().image, "games/新建磁盘镜像.po");
  EXPECT_TRUE(rig.controller.listing().loading);

  const auto notices = rig.shell.notices.size();
  rig.controller.createImage("", "prodos",
                             [&](const std::string&) { ADD_FAILURE() << "no path, no callback"; });
  rig.core.answer("filemanager.createImage", ScriptedCore::ok(json::array()));
  EXPECT_EQ(rig.shell.notices.size(), notices);
}

TEST(FileManagerTree, ShownPreviewFollowsTheTree) {
  Rig rig;
  rig.attachReady({treeNode("games", "folder")});
  expandGames(rig);
  rig.controller.expandFolder("games/old");
  rig.core.answer("filemanager.tree",
                  ScriptedCore::ok(treeResult({treeNode("games/old/Game.nes", "cartridge", 100)})));
  rig.controller.openImage("games/old/Game.nes");
  EXPECT_EQ(rig.controller.listing().entries.at(0).size, "100");
  // The change event re-reads every loaded folder: a new size shows, a vanished file goes.
  const auto reread = [&](const std::vector<json>& oldFolder) {
    rig.core.emit("filemanager.treeChanged");
    rig.core.answer("filemanager.tree",
                    ScriptedCore::ok(treeResult({treeNode("games", "folder")})));
    rig.core.answer("filemanager.tree",
                    ScriptedCore::ok(treeResult({treeNode("games/old", "folder"),
                                                 treeNode("games/b.dsk", "floppy", 143360)})));
    rig.core.answer("filemanager.tree", ScriptedCore::ok(treeResult(oldFolder)));
  };
  reread({treeNode("games/old/Game.nes", "cartridge", 40976)});
  EXPECT_EQ(rig.controller.listing().entries.at(0).size, "40,976");
  reread({});
  EXPECT_FALSE(rig.controller.listing().shown) << "its folder was read without it";

  // A shown file follows its node: a new size, then a new kind that drops it.
  Rig second;
  second.attachReady({treeNode("a.nes", "cartridge", 10)});
  second.controller.openImage("a.nes");
  second.core.emit("filemanager.treeChanged");
  second.core.answer("filemanager.tree",
                     ScriptedCore::ok(treeResult({treeNode("a.nes", "cartridge", 20)})));
  EXPECT_EQ(second.controller.listing().entries.at(0).size, "20");
  second.core.emit("filemanager.treeChanged");
  second.core.answer("filemanager.tree",
                     ScriptedCore::ok(treeResult({treeNode("a.nes", "unsupported", 20)})));
  EXPECT_FALSE(second.controller.listing().shown);

  // A file whose folder is no longer loaded stays shown: nothing says it is gone.
  Rig third;
  third.attachReady({treeNode("games", "folder")});
  third.controller.expandFolder("games");
  third.core.answer("filemanager.tree",
                    ScriptedCore::ok(treeResult({treeNode("games/a.nes", "cartridge", 10)})));
  third.controller.openImage("games/a.nes");
  third.core.emit("filemanager.treeChanged");
  third.core.answer("filemanager.tree",
                    ScriptedCore::ok(treeResult({treeNode("games", "folder")})));
  third.core.answer("filemanager.tree", ScriptedCore::fail("filemanager.invalidPath", "读不出来"));
  EXPECT_TRUE(third.controller.listing().shown);
  EXPECT_EQ(third.controller.listing().image, "games/a.nes");
}

TEST(FileManagerTree, ABrokenReplyThatNamesAnOuterFolderAsAChildDoesNotRecurse) {
  Rig rig;
  rig.attachReady({treeNode("a", "folder")});
  rig.controller.expandFolder("a");
  rig.core.answer("filemanager.tree", ScriptedCore::ok(treeResult({treeNode("a", "folder")})));
  EXPECT_EQ(rig.pathsShown(), (std::vector<std::string>{"a", "a"}));
}

}  // namespace
}  // namespace velbra::tests::filemanager
