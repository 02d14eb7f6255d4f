// Drags out of the view and drops onto it: entries onto sub-folder rows, tree items onto tree
// folders, outside files into the tree or the shown image, and the refusals.
#include "lumet/ui/hint_bubble.hpp"
#include "lumet/ui/scroll_area.hpp"
#include "view_fixture.hpp"

namespace velbra::fmtest {
namespace {

class DragTest : public ViewTest {
 protected:
  void SetUp() override {
    buildShowingDisk();
    fm->tree().expandTo("games/sub");
  }
  // Runs an entry drag of the names; inside it, `during` plays the drop target's part.
  void dragEntries(const std::vector<std::string>& names, std::function<void()> during) {
    dragHost.during = std::move(during);
    fm->startDrag(names);
    if (model.exported) model.exported({c::DiskExportItem{"X", false, {1}}});
  }
  lumet::ui::Point emptyTablePoint() const {
    const auto& r = fm->tableArea().bounds();
    return {r.x + 30, r.y + r.height - 10};
  }
};

TEST_F(DragTest, EntriesDroppedOnASubfolderRowMoveThere) {
  bool accepted = false;
  dragEntries({"HELLO"}, [&] {
    accepted = fm->dragOver(true, rowPoint("DATA"));
    fm->dropEntries(rowPoint("DATA"));
  });
  EXPECT_TRUE(accepted);
  EXPECT_EQ(dragHost.calls, std::vector<std::string>{"dragEntries 1 #1"});
  EXPECT_EQ(model.takeCalls(), "exportEntries HELLO; moveEntries HELLO DATA");
}

TEST_F(DragTest, EntryDropsElsewhereAreRefused) {
  auto listing = diskListing();
  listing.directory = {"DATA"};
  listing.entries.push_back(fileEntry("INNER", true));
  model.shown = listing;
  model.changed();
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::function<lumet::ui::Point()> at;
  };
  const Case cases[] = {
      {"a file row", {"TOOLS"}, [&] { return rowPoint("HELLO"); }},
      {"the parent row", {"HELLO"}, [&] { return rowPoint("/.."); }},
      {"empty table space", {"HELLO"}, [&] { return emptyTablePoint(); }},
      {"its own row", {"INNER"}, [&] { return rowPoint("INNER"); }},
      {"its own image in the tree", {"HELLO"}, [&] { return treePoint("games/dos.dsk"); }},
  };
  for (const Case& k : cases) {
    bool accepted = true;
    dragEntries(k.names, [&] {
      accepted = fm->dragOver(true, k.at());
      fm->dropEntries(k.at());
    });
    EXPECT_FALSE(accepted) << k.what;
    EXPECT_EQ(model.takeCalls().find("move"), std::string::npos) << k.what;
  }
}

// Entries dragged onto the tree land as a copy and paste there would: in another image's root,
// or exported into the folder under the pointer (a file row stands for its folder).
TEST_F(DragTest, EntriesDroppedOnTheTreeGoIntoAnotherImageOrAFolder) {
  struct Case {
    const char* what;
    std::string row;
    std::string call;
  };
  const Case cases[] = {
      {"another image", "prodos.po", "dropEntriesOn HELLO,DATA prodos.po"},
      {"a folder", "games/sub", "dropEntriesOn HELLO,DATA games/sub"},
      {"a cartridge at the top", "mario.nes", "dropEntriesOn HELLO,DATA "},
  };
  for (const Case& k : cases) {
    bool accepted = false;
    dragEntries({"HELLO", "DATA"}, [&] {
      accepted = fm->dragOver(true, treePoint(k.row));
      fm->dropEntries(treePoint(k.row));
    });
    EXPECT_TRUE(accepted) << k.what;
    EXPECT_EQ(model.takeCalls(), "exportEntries HELLO,DATA; " + k.call) << k.what;
  }
  // A read-only image can still give its entries away.
  model.shown.writable = false;
  model.changed();
  dragEntries({"HELLO"}, [&] {
    EXPECT_TRUE(fm->dragOver(true, treePoint("prodos.po")));
    fm->dropEntries(treePoint("prodos.po"));
  });
  EXPECT_EQ(model.takeCalls(), "exportEntries HELLO; dropEntriesOn HELLO prodos.po");
}

TEST_F(DragTest, DragsNeedAnExportAndSomethingBesidesTheParentRow) {
  fm->startDrag({"/.."});
  EXPECT_EQ(model.takeCalls(), "");
  fm->startDrag({"HELLO"});
  model.exported({});  // nothing read: no drag
  EXPECT_TRUE(dragHost.calls.empty());

  model.shown.writable = false;  // dragging out needs no writability
  model.changed();
  dragEntries({"HELLO"}, {});
  EXPECT_EQ(dragHost.calls.size(), 1u);
}

TEST_F(DragTest, OutsideFilesGoIntoTheShownImageOrTheTree) {
  struct Case {
    const char* what;
    std::function<lumet::ui::Point()> at;
    std::string call;
  };
  const Case cases[] = {
      {"a sub-folder row", [&] { return rowPoint("DATA"); }, "importPaths /tmp/a.txt DATA"},
      {"a file row", [&] { return rowPoint("HELLO"); }, "importPaths /tmp/a.txt "},
      {"empty table space", [&] { return emptyTablePoint(); }, "importPaths /tmp/a.txt "},
      {"a tree folder", [&] { return treePoint("games/sub"); }, "copyInPaths /tmp/a.txt games/sub"},
      {"a file in a tree folder", [&] { return treePoint("games/dos.dsk"); },
       "copyInPaths /tmp/a.txt games"},
      {"a top-level file", [&] { return treePoint("mario.nes"); }, "copyInPaths /tmp/a.txt "},
  };
  for (const Case& k : cases) {
    EXPECT_TRUE(fm->dragOver(false, k.at())) << k.what;
    fm->dropFiles(k.at(), {"/tmp/a.txt"});
    EXPECT_EQ(model.takeCalls(), k.call) << k.what;
  }
  fm->dropFiles(rowPoint("DATA"), {});
  EXPECT_EQ(model.takeCalls(), "");
}

TEST_F(DragTest, AReadOnlyImageRefusesOutsideFilesAndSaysWhyOnce) {
  model.shown.writable = false;
  model.shown.readOnlyReason = "镜像在软驱 A 里，先取出";
  model.changed();
  EXPECT_FALSE(fm->dragOver(false, rowPoint("DATA")));
  ASSERT_NE(fm->hintBubble(), nullptr);
  EXPECT_EQ(fm->hintBubble()->text(), "镜像在软驱 A 里，先取出");
  fm->hintBubble()->hide();
  EXPECT_FALSE(fm->dragOver(false, rowPoint("HELLO")));
  EXPECT_FALSE(fm->hintBubble()->shown());  // once a drag
  // The drop itself, long after the hint went, says why nothing was imported.
  fm->dropFiles(rowPoint("DATA"), {"/tmp/a.txt"});
  EXPECT_EQ(model.takeCalls(), "refuseDrop 镜像在软驱 A 里，先取出");
  EXPECT_FALSE(fm->dragOver(false, rowPoint("DATA")));  // a new drag says it again
  EXPECT_TRUE(fm->hintBubble()->shown());
  // Files that arrive without a hover, on an image without a reason of its own.
  model.shown.readOnlyReason.clear();
  model.changed();
  fm->dropFiles(rowPoint("HELLO"), {"/tmp/a.txt"});
  EXPECT_EQ(model.takeCalls(), "refuseDrop 这个镜像现在不能修改");
  fm->dropFiles(rowPoint("HELLO"), {});
  EXPECT_EQ(model.takeCalls(), "");
}

TEST_F(DragTest, TreeItemsMoveOnlyIntoOtherFolders) {
  struct Case {
    std::string dragged;
    std::string target;  // a visible tree row
    bool accepted;
    std::string move;  // the target folder
  };
  const Case cases[] = {
      {"mario.nes", "games/sub", true, "games/sub"},
      {"games/dos.dsk", "mario.nes", true, ""},  // a top-level file stands for the root
      {"games/dos.dsk", "games", false, ""},     // where it already is
      {"games/dos.dsk", "prodos.po", true, ""},
      {"games", "games", false, ""},
      {"games", "games/sub", false, ""},
      {"games/sub", "games", false, ""},  // where it already lies
      {"games/sub", "mario.nes", true, ""},
  };
  for (const Case& k : cases) {
    bool accepted = !k.accepted;
    dragHost.during = [&] {
      accepted = fm->dragOver(true, treePoint(k.target));
      fm->dropEntries(treePoint(k.target));
    };
    fm->startTreeDrag(k.dragged);
    EXPECT_EQ(accepted, k.accepted) << k.dragged << " onto " << k.target;
    const std::string calls = model.takeCalls();
    EXPECT_EQ(calls, k.accepted ? "moveItems " + k.dragged + " " + k.move : "")
        << k.dragged << " onto " << k.target;
  }
  EXPECT_EQ(dragHost.calls.front(), "dragFiles /media/mario.nes #1");
  dragHost.during = [&] { EXPECT_FALSE(fm->dragOver(true, rowPoint("DATA"))); };
  fm->startTreeDrag("mario.nes");
  fm->startTreeDrag("no/such");  // not in the tree: no drag
  EXPECT_EQ(dragHost.calls.size(), std::size(cases) + 1);
}

}  // namespace
}  // namespace velbra::fmtest
