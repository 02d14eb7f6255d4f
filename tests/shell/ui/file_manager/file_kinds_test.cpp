// Icons by file kind and entry type, the open actions of each kind and what they call.
#include <gtest/gtest.h>

#include "fake_file_manager.hpp"
#include "velbra/shell/ui/file_manager/file_kinds.hpp"

namespace velbra::fmtest {
namespace {

using win32::ui::entryIcon;
using win32::ui::fileOpenActions;
using win32::ui::joinRootPath;
using win32::ui::nodeIcon;
using win32::ui::runOpenAction;

TEST(FileKinds, NodeIconsByKindWithFoldersFirst) {
  struct Case {
    bool directory;
    const char* kind;
    int icon;
  };
  const Case cases[] = {{true, "floppy", 38},     {true, "", 38},       {false, "unsupported", 34},
                        {false, "cartridge", 52}, {false, "audio", 25}, {false, "picture", 51},
                        {false, "floppy", 26},    {false, "", 26}};
  for (const Case& c : cases) {
    c::FileTreeNodeView n;
    n.directory = c.directory;
    n.kind = c.kind;
    EXPECT_EQ(nodeIcon(n), c.icon) << c.kind << " directory=" << c.directory;
  }
}

TEST(FileKinds, EntryIconsByTypeIgnoringAsciiCaseOnly) {
  struct Case {
    const char* type;
    bool directory;
    int icon;
  };
  const Case cases[] = {{"TXT", false, 33},    {"tXt", false, 33},
                        {"T", false, 33},      {"BAS", false, 31},
                        {"a", false, 31},      {"B", false, 12},
                        {"com", false, 12},    {"SHR", false, 51},
                        {"NES", false, 52},    {"Opus", false, 25},
                        {"LZH", false, 36},    {"", false, 30},
                        {"xyz", false, 30},    {"TXT", true, 38},
                        {"ＴＸＴ", false, 30},  // full-width letters stay as they are
                        {"txt ", false, 30}};
  for (const Case& c : cases) {
    c::FileEntryView e;
    e.type = c.type;
    e.directory = c.directory;
    EXPECT_EQ(entryIcon(e), c.icon) << "type '" << c.type << "'";
  }
}

TEST(FileKinds, OpenActionsPerKindEndWithRevealAndCallTheModel) {
  struct Case {
    const char* kind;
    std::vector<std::string> ids;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"floppy",
       {"load", "loadB", "reveal"},
       {"loadIntoDrive f 0", "loadIntoDrive f 1", "revealImage f"}},
      {"cartridge", {"runCartridge", "reveal"}, {"runCartridge f", "revealImage f"}},
      {"audio", {"loadTape", "reveal"}, {"loadTape f", "revealImage f"}},
      {"picture", {"preview", "reveal"}, {"openFile f", "revealImage f"}},
      {"unsupported", {"reveal"}, {"revealImage f"}},
  };
  for (const Case& c : cases) {
    const auto items = fileOpenActions(c.kind);
    std::vector<std::string> ids;
    for (const auto& item : items) {
      ids.push_back(item.id);
      EXPECT_FALSE(item.disabled);
      EXPECT_FALSE(item.separatorBefore);
      EXPECT_TRUE(item.shortcut.empty());
      EXPECT_TRUE(item.icon.has_value());
    }
    EXPECT_EQ(ids, c.ids) << c.kind;
    FakeFileManager model;
    for (const auto& id : ids) EXPECT_TRUE(runOpenAction(model, id, "f"));
    EXPECT_EQ(model.calls, c.calls) << c.kind;
  }
  EXPECT_EQ(fileOpenActions("floppy")[0].label, "载入软驱 A");
  EXPECT_EQ(fileOpenActions("picture")[1].label, "在文件管理器中显示");
}

TEST(FileKinds, UnknownActionCallsNothing) {
  FakeFileManager model;
  for (const char* id : {"", "copy", "load ", "Reveal"})
    EXPECT_FALSE(runOpenAction(model, id, "x"));
  EXPECT_TRUE(model.calls.empty());
  EXPECT_TRUE(runOpenAction(model, "reveal", "games"));  // folders too
  EXPECT_EQ(model.takeCalls(), "revealImage games");
}

TEST(FileKinds, FullPathsJoinTheRootWithoutDoubledSeparators) {
  EXPECT_EQ(joinRootPath("/home/u/Media", "a/b.dsk"), "/home/u/Media/a/b.dsk");
  EXPECT_EQ(joinRootPath("/home/u/Media//", "a/b.dsk"), "/home/u/Media/a/b.dsk");
  EXPECT_EQ(joinRootPath("/", "x.nes"), "/x.nes");
}

}  // namespace
}  // namespace velbra::fmtest
