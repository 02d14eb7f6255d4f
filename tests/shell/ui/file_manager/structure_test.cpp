// The view's panes and its refresh from the model's records: tree messages and title, the side
// pane's rows, hints and messages, the side pane's width, and following the model's choice.
#include "lumet/ui/button.hpp"
#include "lumet/ui/field.hpp"
#include "lumet/ui/label.hpp"
#include "lumet/ui/scroll_area.hpp"
#include "lumet/ui/split_view.hpp"
#include "view_fixture.hpp"

namespace velbra::fmtest {
namespace {

TEST_F(ViewTest, TreePaneFollowsTheTreeState) {
  struct Case {
    c::FileTreeMode mode;
    std::string root;
    bool nodes;
    std::string message;
    bool error;
    std::string title;
    std::string button;
  };
  const Case cases[] = {
      {c::FileTreeMode::pending, "", false, "正在读取…", false, "未选择目录", "选择目录"},
      {c::FileTreeMode::noRoot, "", false,
       "还没有选择目录。点上方的“选择目录”，选一个放文件的文件夹，里面的磁盘镜像、卡带、声音和图片"
       "会列在这里。",
       false, "未选择目录", "选择目录"},
      {c::FileTreeMode::rootMissing, "/gone", false,
       "目录不存在或无法读取，请点上方的“更改目录”重新选择。", true, "/gone", "更改目录"},
      {c::FileTreeMode::ready, "/media", false,
       "目录里是空的。右键点这里可以新建文件夹或空白镜像。", false, "/media", "更改目录"},
      {c::FileTreeMode::ready, "/media", true, "", false, "/media", "更改目录"},
      {c::FileTreeMode::failed, "/media", false, "读取目录失败：权限不够", true, "/media",
       "更改目录"},
  };
  build();
  std::vector<std::string> titles;
  fm->setOnTitleChanged([&](const std::string& title) { titles.push_back(title); });
  ASSERT_EQ(titles, std::vector<std::string>{"未选择目录"});  // told at once
  for (const Case& k : cases) {
    model.tree = {};
    model.tree.mode = k.mode;
    model.tree.root = k.root;
    if (k.nodes) model.tree.nodes = libraryTree().nodes;
    if (k.mode == c::FileTreeMode::failed) model.tree.message = k.message;
    model.changed();
    const auto& message = fm->treeMessage();
    EXPECT_EQ(message.visible(), !k.message.empty()) << int(k.mode);
    if (!k.message.empty()) {
      EXPECT_EQ(message.label()->text(), k.message);
    }
    EXPECT_EQ(message.error(), k.error) << int(k.mode);
    EXPECT_EQ(fm->title(), k.title);
    EXPECT_EQ(titles.back(), k.title);
    EXPECT_EQ(fm->chooseButton().label(), k.button);
    ASSERT_TRUE(fm->chooseButton().tooltip());
    EXPECT_EQ(fm->chooseButton().tooltip()->text, k.button);
  }
  fm->chooseButton().click();
  EXPECT_EQ(model.takeCalls(), "chooseRoot");
}

TEST_F(ViewTest, TreeNodesMapPathsToDepthsAndIconsAndExpandingAsksTheModel) {
  model.tree = libraryTree();
  build();
  const auto& nodes = fm->tree().nodes();
  ASSERT_EQ(nodes.size(), 8u);
  EXPECT_EQ(nodes[1].id, "games/dos.dsk");
  EXPECT_EQ(nodes[1].label, "dos.dsk");
  EXPECT_EQ(nodes[1].depth, 1);
  EXPECT_EQ(nodes[1].icon, 26);
  EXPECT_TRUE(nodes[0].isContainer && nodes[0].hasChildren);
  EXPECT_FALSE(nodes[3].isContainer);
  EXPECT_EQ(fm->tree().rows().size(), 6u);  // games starts collapsed
  t.root.mouseDown(treePoint("games"), 1, 0, 0);
  t.root.mouseUp(treePoint("games"), 1, 0);
  EXPECT_EQ(model.takeCalls(), "expandFolder games");
  EXPECT_EQ(fm->selectedPath(), "games");
  EXPECT_EQ(fm->tree().rows().size(), 8u);
}

TEST_F(ViewTest, MessageOverAnEmptyTreeLetsTheRightClickReachTheTree) {
  model.tree.mode = c::FileTreeMode::ready;
  model.tree.root = "/media";
  build();
  const auto& r = fm->treeMessage().bounds();
  ASSERT_TRUE(fm->treeMessage().visible());
  const lumet::ui::Point inside{r.x + 10, r.y + 5};
  EXPECT_EQ(t.root.hitTest(inside), &fm->tree());
  t.root.mouseDown(inside, 2, 0, 0);
  t.root.mouseUp(inside, 2, 0);
  EXPECT_TRUE(fm->contextMenu().isOpen());
  EXPECT_EQ(menuIds(), (std::vector<std::string>{"new", "newfolder", "paste"}));
}

TEST_F(ViewTest, SidePaneOpensWithTheWindowOrAtTheMinimumSplit) {
  model.tree = libraryTree();
  build(600, 400);
  std::vector<double> asked;
  bool grant = true;
  fm->onWidthChangeRequest = [&](double d) {
    asked.push_back(d);
    if (grant) t.root.setSize({t.root.size().width + d, 400});
    return grant;
  };
  EXPECT_EQ(fm->sidePaneWidth(), 0);
  EXPECT_EQ(fm->minimumSize().width, 260);
  fm->toggleSidePane();
  EXPECT_EQ(asked, std::vector<double>{310});
  EXPECT_EQ(fm->splitView().split(), 600);  // the tree keeps its width
  EXPECT_EQ(fm->sidePaneWidth(), 310);
  EXPECT_EQ(fm->minimumSize().width, 910);
  EXPECT_EQ(fm->sidePaneButton().tooltip()->text, "隐藏文件内容");
  EXPECT_EQ(fm->sidePaneButton().effectiveIcon()->first, 45);
  fm->toggleSidePane();
  EXPECT_EQ(asked.back(), -310);
  EXPECT_EQ(t.root.size().width, 600);
  EXPECT_EQ(fm->sidePaneWidth(), 0);
  EXPECT_EQ(fm->sidePaneButton().tooltip()->text, "显示文件内容");

  grant = false;  // a maximised window cannot grow
  fm->toggleSidePane();
  EXPECT_EQ(fm->splitView().split(), 260);
  EXPECT_EQ(fm->sidePaneWidth(), 340);
  fm->toggleSidePane();
  EXPECT_EQ(asked.back(), -340);
}

TEST_F(ViewTest, SplitLimitsShrinkWithANarrowView) {
  model.tree = libraryTree();
  build(900, 400);
  fm->toggleSidePane();
  EXPECT_EQ(fm->splitView().maxSplit(), 590);
  t.root.setSize({560, 400});
  EXPECT_EQ(fm->splitView().minSplit(), 260);
  EXPECT_EQ(fm->splitView().maxSplit(), 260);
  t.root.setSize({2000, 400});
  EXPECT_EQ(fm->splitView().maxSplit(), 640);
  fm->toggleSidePane();
  t.root.setSize({500, 400});
  EXPECT_EQ(fm->splitView().maxSplit(), 640);
}

TEST_F(ViewTest, SidePaneHintsBeforeAFileIsChosen) {
  model.tree = libraryTree();
  build();
  fm->toggleSidePane();
  EXPECT_TRUE(fm->table().entries().empty());
  // The table's empty text is drawn: look for it in a recording of the pane.
  uitest::RecordingCanvas canvas;
  t.root.paint(canvas);
  const auto texts = canvas.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "从左边选一个文件，这里会显示它的内容。"),
            texts.end());
}

TEST_F(ViewTest, ClickingAnImageOpensItAndItsRowsReplaceTheOldOnesOnlyWhenRead) {
  model.tree = libraryTree();
  build();
  fm->toggleSidePane();
  t.root.mouseDown(treePoint("prodos.po"), 1, 0, 0);
  t.root.mouseUp(treePoint("prodos.po"), 1, 0);
  EXPECT_EQ(model.takeCalls(), "openImage prodos.po");
  model.shown = diskListing("prodos.po");
  model.changed();
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"HELLO", "DATA", "TOOLS"}));
  select({"HELLO", "DATA"});

  // The model switches to another image: the tree follows, the old rows stay while it loads.
  model.shown = diskListing("games/dos.dsk");
  model.shown.loading = true;
  model.shown.entries.clear();
  model.changed();
  EXPECT_EQ(fm->selectedPath(), "games/dos.dsk");
  EXPECT_EQ(fm->tree().selectedId(), "games/dos.dsk");
  EXPECT_EQ(fm->tree().rows().size(), 8u);  // revealed: its folder is expanded
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"HELLO", "DATA", "TOOLS"}));
  EXPECT_TRUE(fm->table().selectedEntries().empty());

  model.shown.loading = false;
  model.shown.entries = {fileEntry("GAME", false, "B")};
  model.changed();
  EXPECT_EQ(rowNames(), std::vector<std::string>{"GAME"});
  EXPECT_EQ(fm->table().entries()[0].icon, 12);
  EXPECT_EQ(fm->tableArea().scrollY(), 0);
}

TEST_F(ViewTest, RowsOfASubfolderLeadWithTheParentRowAndShowDashesForEmptyCells) {
  auto listing = diskListing();
  listing.directory = {"DATA"};
  c::FileEntryView bare;
  bare.name = "RAW";
  listing.entries = {bare, fileEntry("NOTE")};
  buildShowingDisk(listing);
  ASSERT_EQ(rowNames(), (std::vector<std::string>{"/..", "RAW", "NOTE"}));
  EXPECT_EQ(fm->table().entries()[0].cells, std::vector<std::string>{".."});
  EXPECT_EQ(fm->table().entries()[0].icon, 9);
  EXPECT_EQ(fm->table().entries()[1].cells, (std::vector<std::string>{"RAW", "-", "-", "-"}));
  EXPECT_EQ(fm->table().entries()[2].cells,
            (std::vector<std::string>{"NOTE", "TXT", "1 KB", "2024-01-02 03:04"}));
  EXPECT_EQ(fm->table().noticeLines().empty(), false);

  fm->table().onActivate("/..");
  fm->table().onActivate("NOTE");  // a file: nothing
  EXPECT_EQ(model.takeCalls(), "goUp");
  model.shown = diskListing();
  model.changed();
  EXPECT_EQ(rowNames().front(), "HELLO");  // no parent row at the root
  fm->table().onActivate("DATA");
  EXPECT_EQ(model.takeCalls(), "enterFolder DATA");
}

TEST_F(ViewTest, AFailedListingShowsItsMessageInsteadOfTheTable) {
  auto listing = diskListing("notes.xyz");
  listing.kind = "unsupported";
  listing.failed = true;
  listing.message = "不支持的文件类型（.xyz）";
  listing.entries.clear();
  buildShowingDisk(listing);
  EXPECT_TRUE(fm->listMessage().visible());
  EXPECT_TRUE(fm->listMessage().error());
  EXPECT_EQ(fm->listMessage().label()->text(), "不支持的文件类型（.xyz）");
  EXPECT_FALSE(fm->tableArea().visible());
  EXPECT_TRUE(fm->table().entries().empty());
  EXPECT_EQ(t.root.hitTest({fm->listMessage().bounds().x + 4, fm->listMessage().bounds().y + 4}) ==
                &fm->listMessage(),
            false);
}

TEST_F(ViewTest, ClearingTheTreeSelectionEmptiesTheSidePane) {
  buildShowingDisk();
  EXPECT_FALSE(rowNames().empty());
  fm->tree().onSelectionCleared();
  EXPECT_EQ(fm->selectedPath(), "");
  EXPECT_TRUE(rowNames().empty());
  // The model drops its listing of the selected file: the selection goes with it.
  fm->tree().onActivate("games/dos.dsk");
  model.takeCalls();
  model.shown = {};
  model.changed();
  EXPECT_EQ(fm->selectedPath(), "");
}

TEST_F(ViewTest, CutItemsAndEntriesAreDimmed) {
  buildShowingDisk();
  model.cutPaths = {"mario.nes"};
  model.cutNames = {"HELLO"};
  model.changed();
  for (const auto& n : fm->tree().nodes()) EXPECT_EQ(n.marked, n.id == "mario.nes") << n.id;
  for (const auto& e : fm->table().entries()) EXPECT_EQ(e.marked, e.name == "HELLO") << e.name;
}

TEST_F(ViewTest, DestroyedViewUnsubscribesAndIgnoresLateCallbacks) {
  buildShowingDisk();
  select({"HELLO"});
  fm->startDrag({"HELLO"});
  ASSERT_TRUE(model.exported);
  fm->commandNewFolder();
  ASSERT_TRUE(model.madeFolder);
  EXPECT_EQ(model.listenerCount(), 1u);
  t.root.setContent(nullptr);
  EXPECT_EQ(model.listenerCount(), 0u);
  model.exported({c::DiskExportItem{"HELLO", false, {1}}});
  model.madeFolder("NEWDIR");
  EXPECT_TRUE(dragHost.calls.empty());
}

TEST_F(ViewTest, CtrlZAnywhereInTheViewUndoes) {
  buildShowingDisk();
  t.root.setFocus(&fm->sidePaneButton(), 0);
  key(0x5A, 2);
  EXPECT_EQ(model.takeCalls(), "undo");
  key(0x5A, 3);  // Ctrl+Shift+Z is not undo
  EXPECT_EQ(model.takeCalls(), "");
}

}  // namespace
}  // namespace velbra::fmtest
