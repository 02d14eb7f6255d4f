#pragma once
// The media library's view in a window-less root with fixed text metrics, over the fake model
// and drag host, and the records the tests start from.

#include <gtest/gtest.h>

#include <memory>

#include "fake_file_manager.hpp"
#include "lumet/ui/context_menu.hpp"
#include "lumet/ui/file_table.hpp"
#include "lumet/ui/tree.hpp"
#include "velbra/shell/ui/file_manager/file_manager_content.hpp"
#include "widget_support.hpp"

namespace velbra::fmtest {

inline c::FileTreeNodeView treeNode(std::string path, bool directory, std::string kind = "floppy") {
  c::FileTreeNodeView n;
  n.name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  n.path = std::move(path);
  n.directory = directory;
  n.kind = directory ? "folder" : std::move(kind);
  return n;
}

inline c::FileEntryView fileEntry(std::string name, bool directory = false,
                                  std::string type = "TXT") {
  c::FileEntryView e;
  e.name = std::move(name);
  e.directory = directory;
  e.type = directory ? "DIR" : std::move(type);
  e.size = directory ? "" : "1 KB";
  e.modified = "2024-01-02 03:04";
  return e;
}

// /media: games/ { dos.dsk, sub/ }, prodos.po, mario.nes, song.wav, pic.png, notes.xyz
inline c::FileManagerView libraryTree() {
  c::FileManagerView v;
  v.mode = c::FileTreeMode::ready;
  v.root = "/media";
  v.nodes = {treeNode("games", true),
             treeNode("games/dos.dsk", false),
             treeNode("games/sub", true),
             treeNode("prodos.po", false),
             treeNode("mario.nes", false, "cartridge"),
             treeNode("song.wav", false, "audio"),
             treeNode("pic.png", false, "picture"),
             treeNode("notes.xyz", false, "unsupported")};
  return v;
}

// The writable disk image games/dos.dsk at its root: HELLO, DATA/ and TOOLS/.
inline c::FileListingView diskListing(std::string image = "games/dos.dsk") {
  c::FileListingView l;
  l.shown = true;
  l.kind = "floppy";
  l.image = std::move(image);
  l.name = "dos.dsk";
  l.formatName = "DOS 3.3";
  l.summary = "DOS 3.3, 35 tracks\nfree 100 KB";
  l.subdirectories = true;
  l.writable = true;
  l.undoDepth = 1;
  l.entries = {fileEntry("HELLO"), fileEntry("DATA", true), fileEntry("TOOLS", true)};
  return l;
}

class ViewTest : public ::testing::Test {
 protected:
  FakeFileManager model;
  FakeDragHost dragHost;
  uitest::TestRoot t;
  win32::ui::FileManagerContent* fm = nullptr;

  void build(double width = 900, double height = 500) {
    auto content = std::make_unique<win32::ui::FileManagerContent>(model, dragHost);
    fm = content.get();
    t.root.setContent(std::move(content));
    t.root.setSize({width, height});
  }
  // The library ready and the disk image shown in the open side pane, as after a click on it.
  void buildShowingDisk(c::FileListingView listing = diskListing()) {
    model.tree = libraryTree();
    build();
    fm->toggleSidePane();
    model.shown = std::move(listing);
    model.changed();
    model.takeCalls();
  }
  void select(const std::vector<std::string>& names) { fm->table().setSelection(names); }
  void key(int vk, int modifiers = 0) { t.root.keyDown(vk, modifiers, false); }
  std::vector<std::string> rowNames() const {
    std::vector<std::string> out;
    for (const auto& e : fm->table().entries()) out.push_back(e.name);
    return out;
  }
  const std::vector<lumet::ui::MenuItem>& menuItems() const {
    static const std::vector<lumet::ui::MenuItem> none;
    auto* popup = fm->contextMenu().popup();
    return popup ? popup->items() : none;
  }
  std::vector<std::string> menuIds() const {
    std::vector<std::string> ids;
    for (const auto& m : menuItems()) ids.push_back(m.id);
    return ids;
  }
  const lumet::ui::MenuItem* menuItem(const std::string& id) const {
    for (const auto& m : menuItems()) {
      if (m.id == id) return &m;
    }
    return nullptr;
  }
  // Chooses a top-level item of the open menu as a click would.
  void choose(const std::string& id) {
    auto* popup = fm->contextMenu().popup();
    ASSERT_NE(popup, nullptr);
    const auto& items = popup->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].id == id) {
        fm->contextMenu().itemActivated({i});
        return;
      }
    }
    FAIL() << "no menu item " << id;
  }
  // The centre of a table row / tree row, in the view's coordinates.
  lumet::ui::Point rowPoint(const std::string& name) const {
    const lumet::ui::Rect r = fm->table().rowRect(name);
    return {r.x + 20, r.y + r.height / 2};
  }
  lumet::ui::Point treePoint(const std::string& id) const {
    const auto& rows = fm->tree().rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (fm->tree().nodes()[rows[i]].id == id) {
        const lumet::ui::Rect r = fm->tree().rowRect(i);
        return {r.x + 40, r.y + r.height / 2};
      }
    }
    ADD_FAILURE() << "no visible tree row " << id;
    return {};
  }
};

}  // namespace velbra::fmtest
