// The media library's view over the real core, as the program wires it (the controller behind
// the shell's request router and the in-process gateway), in a window under X with openbox,
// driven with xdotool: a temporary library with a DOS 3.3, a ProDOS and a FAT image; expand the
// tree, open images, copy an entry into another image, rename, delete and undo inside the FAT
// image, delete an image to the recycle bin (a temporary XDG_DATA_HOME). The FAT image is
// checked afterwards with mtools and dosfstools.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_file_manager.hpp"
#include "gui_support.hpp"
#include "lumet/ui/button.hpp"
#include "lumet/ui/file_table.hpp"
#include "lumet/ui/scroll_area.hpp"
#include "lumet/ui/text_input.hpp"
#include "lumet/ui/tree.hpp"
#include "shell_kit/real_library.hpp"
#include "velbra/shell/contracts/confirmation.hpp"
#include "velbra/shell/ui/file_manager/file_manager_content.hpp"

namespace velbra::fmtest {
namespace {

namespace fs = std::filesystem;
using namespace lumet::ui;
using c::CoreStatus;
using uitest::pointAt;
using uitest::xdotool;

class SayYes final : public c::Confirmation {
 public:
  bool ask(const std::string& title, const std::string& text) override {
    asked.push_back(title + " / " + text);
    return true;
  }
  std::vector<std::string> asked;
};

std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = ::pclose(pipe);
    if (status != 0) out += "\n(exit " + std::to_string(status) + ")";
  }
  return out;
}

std::string lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

class GuiLibraryOverRealCore : public testsupport::RealLibraryTest<SayYes> {
 protected:
  void TearDown() override {
    window_.reset();
    RealLibraryTest::TearDown();
  }

  bool waitFor(const std::function<bool()>& done) {
    return uitest::pumpUntil(loop_, done, std::chrono::seconds(60));
  }

  Point treeRow(const std::string& id) {
    const auto& rows = fm_->tree().rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (fm_->tree().nodes()[rows[i]].id == id) {
        const Rect r = fm_->tree().rowRect(i);
        return {r.x + 60, r.y + r.height / 2};
      }
    }
    ADD_FAILURE() << "no tree row " << id;
    return {};
  }
  std::string describe() {
    const auto l = controller_->listing();
    std::string out = "listing " + l.image + " writable=" + std::to_string(l.writable) +
                      " reason=" + l.readOnlyReason + " entries:";
    for (const auto& e : l.entries) out += " " + e.name;
    for (const auto& n : shell_.notices) out += "\nnotice: " + n.text;
    return out;
  }
  bool hasNode(const std::string& id) {
    const auto& nodes = fm_->tree().nodes();
    return std::any_of(nodes.begin(), nodes.end(), [&](const TreeNode& n) { return n.id == id; });
  }
  // The table's row whose name is `name` regardless of case, or empty.
  std::string row(const std::string& name) {
    for (const auto& e : fm_->table().entries()) {
      if (lower(e.name) == lower(name)) return e.name;
    }
    return {};
  }
  Point rowPoint(const std::string& name) {
    const Rect r = fm_->table().rowRect(name);
    return {r.x + 40, r.y + r.height / 2};
  }
  // Clicks the image in the tree and waits for its rows.
  void openImage(const std::string& path) {
    ASSERT_TRUE(pointAt(loop_, *window_, treeRow(path), true));
    ASSERT_TRUE(waitFor([&] {
      const auto l = controller_->listing();
      return l.image == path && !l.loading && fm_->selectedPath() == path;
    })) << path;
    ASSERT_FALSE(controller_->listing().failed) << controller_->listing().message;
  }
  void clickRow(const std::string& name) {
    ASSERT_FALSE(name.empty());
    ASSERT_TRUE(pointAt(loop_, *window_, rowPoint(name), true));
    ASSERT_TRUE(waitFor([&] {
      return fm_->table().selectedEntries() == std::vector<std::string>{name};
    })) << name;
  }

  FakeDragHost dragHost_;
  std::unique_ptr<HostWindow> window_;
  win32::ui::FileManagerContent* fm_ = nullptr;
};

TEST_F(GuiLibraryOverRealCore, CopyRenameDeleteAndUndoAcrossImagesWithTheMouseAndKeys) {
  loop_.setEventHandler(&dispatchWindowEvent);
  window_ = std::make_unique<HostWindow>(
      loop_, HostWindow::Options{"媒体库", 820, 460, ThemeName::Light, 0, true});
  auto owned = std::make_unique<win32::ui::FileManagerContent>(*controller_, dragHost_);
  fm_ = owned.get();
  window_->root().setContent(std::move(owned));
  window_->root().relayout();
  SDL_SetWindowPosition(SDL_GetWindowFromID(window_->id()), 0, 0);
  window_->show();
  ASSERT_TRUE(
      waitFor([&] { return uitest::viewable(window_->id()) && window_->paintCount() > 0; }));
  ASSERT_TRUE(xdotool(loop_, {"windowfocus", "--sync", uitest::xWindowName(window_->id())}));

  detach_ = controller_->attach(shell_);
  gateway_->start();
  ASSERT_TRUE(waitFor([&] { return controller_->view().mode == c::FileTreeMode::noRoot; }))
      << gateway_->status().error;
  EXPECT_EQ(fm_->title(), "未选择目录");
  const auto centre = [](const Rect& r) { return Point{r.x + r.width / 2, r.y + r.height / 2}; };
  ASSERT_TRUE(pointAt(loop_, *window_, centre(fm_->chooseButton().bounds()), true));
  ASSERT_TRUE(waitFor([&] { return hasNode("pc") && hasNode("apple"); }));
  EXPECT_EQ(fm_->title(), library_.string());
  EXPECT_EQ(fm_->chooseButton().label(), "更改目录");
  ASSERT_TRUE(pointAt(loop_, *window_, centre(fm_->sidePaneButton().bounds()), true));
  ASSERT_TRUE(waitFor([&] { return fm_->sidePaneOpen(); }));

  // Expand both folders with clicks.
  ASSERT_TRUE(pointAt(loop_, *window_, treeRow("pc"), true));
  ASSERT_TRUE(waitFor([&] { return hasNode("pc/fat12.img"); }));
  ASSERT_TRUE(pointAt(loop_, *window_, treeRow("apple"), true));
  ASSERT_TRUE(waitFor(
      [&] { return hasNode("apple/simple-dir-test.po") && hasNode("apple/simple-sparse.do"); }));

  // Copy short.txt out of the FAT image and paste it into the ProDOS image.
  openImage("pc/fat12.img");
  ASSERT_FALSE(row("short.txt").empty());
  ASSERT_TRUE(uitest::parkPointer(loop_));
  ASSERT_TRUE(uitest::repainted(loop_, *window_));
  uitest::expectMatchesGolden(uitest::screenshot(window_->id()), "fm-real-fat-light.png");
  window_->root().setTheme(ThemeName::Dark);
  ASSERT_TRUE(uitest::repainted(loop_, *window_));
  uitest::expectMatchesGolden(uitest::screenshot(window_->id()), "fm-real-fat-dark.png");
  window_->root().setTheme(ThemeName::Light);
  clickRow(row("short.txt"));
  ASSERT_TRUE(xdotool(loop_, {"key", "ctrl+c"}));
  ASSERT_TRUE(waitFor([&] { return controller_->canPaste(); }));
  openImage("apple/simple-dir-test.po");
  const std::size_t before = controller_->listing().entries.size();
  clickRow(fm_->table().entries().front().name);
  ASSERT_TRUE(xdotool(loop_, {"key", "ctrl+v"}));
  // ProDOS names have no extension dot: the copy is SHORT.
  ASSERT_TRUE(waitFor([&] {
    return controller_->listing().entries.size() == before + 1 && !row("SHORT").empty();
  })) << describe();

  // Inside the FAT image: rename long.txt with F2, delete short.txt with Del, undo with Ctrl+Z.
  openImage("pc/fat12.img");
  clickRow(row("long.txt"));
  ASSERT_TRUE(xdotool(loop_, {"key", "F2"}));
  ASSERT_TRUE(waitFor([&] { return !fm_->table().renamingName().empty(); }));
  ASSERT_TRUE(xdotool(loop_, {"key", "ctrl+a", "BackSpace"}));
  ASSERT_TRUE(xdotool(loop_, {"type", "--delay", "30", "renamed.txt"}));
  ASSERT_TRUE(waitFor([&] { return fm_->table().editor()->text() == "renamed.txt"; }));
  ASSERT_TRUE(xdotool(loop_, {"key", "Return"}));
  ASSERT_TRUE(waitFor([&] { return !row("renamed.txt").empty() && row("long.txt").empty(); }));

  clickRow(row("short.txt"));
  ASSERT_TRUE(xdotool(loop_, {"key", "Delete"}));
  ASSERT_TRUE(waitFor([&] { return row("short.txt").empty() && !fm_->table().entries().empty(); }));
  ASSERT_EQ(confirmation_.asked.size(), 1u);
  EXPECT_NE(confirmation_.asked[0].find("删除 / 从镜像“fat12.img”里删除“"), std::string::npos)
      << confirmation_.asked[0];
  ASSERT_TRUE(xdotool(loop_, {"key", "ctrl+z"}));
  ASSERT_TRUE(waitFor([&] { return !row("short.txt").empty(); }));

  // Delete the DOS 3.3 image from the tree: it goes to the recycle bin.
  ASSERT_TRUE(pointAt(loop_, *window_, treeRow("apple/simple-sparse.do"), true));
  ASSERT_TRUE(waitFor([&] { return fm_->tree().currentId() == "apple/simple-sparse.do"; }));
  ASSERT_TRUE(xdotool(loop_, {"key", "Delete"}));
  ASSERT_TRUE(waitFor([&] { return !hasNode("apple/simple-sparse.do"); }));
  EXPECT_FALSE(fs::exists(library_ / "apple/simple-sparse.do"));
  EXPECT_TRUE(fs::exists(base_ / "data/Trash/files/simple-sparse.do"));
  EXPECT_TRUE(fs::exists(base_ / "data/Trash/info/simple-sparse.do.trashinfo"));

  // The FAT image as the independent tools see it.
  window_.reset();
  detach_();
  detach_ = nullptr;
  gateway_.reset();
  const std::string image = (library_ / "pc/fat12.img").string();
  const std::string listing = run("mdir -i '" + image + "' ::/");
  EXPECT_NE(lower(listing).find("renamed"), std::string::npos) << listing;
  EXPECT_NE(lower(listing).find("short"), std::string::npos) << listing;
  EXPECT_EQ(lower(listing).find("long     txt"), std::string::npos) << listing;
  const std::string check = run("fsck.fat -n '" + image + "'");
  EXPECT_EQ(check.find("(exit"), std::string::npos) << check;
  EXPECT_EQ(run("mtype -i '" + image + "' ::/short.txt"),
            run("mtype -i '" + testsupport::testdataPath("disks/fat/fat12.img").string() +
                "' ::/short.txt"));
}

}  // namespace
}  // namespace velbra::fmtest
