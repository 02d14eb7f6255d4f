// The media library's view over the real core, as the program wires it (the controller behind
// the shell's request router and the in-process gateway), in a window under X with openbox,
// driven with xdotool: a temporary library with a DOS 3.3, a ProDOS and a FAT image; expand the
// tree, open images, copy an entry into another image, rename, delete and undo inside the FAT
// image, delete an image to the recycle bin (a temporary XDG_DATA_HOME). The FAT image is
// checked afterwards with mtools and dosfstools.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/unreadable_images.hpp"
#include "fake_file_manager.hpp"
#include "gui_support.hpp"
#include "lumet/ui/button.hpp"
#include "lumet/ui/context_menu.hpp"
#include "lumet/ui/dialog_frame.hpp"
#include "lumet/ui/field.hpp"
#include "lumet/ui/file_table.hpp"
#include "lumet/ui/label.hpp"
#include "lumet/ui/menu.hpp"
#include "lumet/ui/scroll_area.hpp"
#include "lumet/ui/text_input.hpp"
#include "lumet/ui/tree.hpp"
#include "sdl_drop.hpp"
#include "shell/platform/process_support.hpp"
#include "shell_kit/real_library.hpp"
#include "velbra/shell/contracts/confirmation.hpp"
#include "velbra/shell/infra/memory_dropped_files.hpp"
#include "velbra/shell/platform/dialog_window.hpp"
#include "velbra/shell/platform/drag_drop.hpp"
#include "velbra/shell/ui/file_manager/file_manager_content.hpp"
#include "x_pointer.hpp"

namespace velbra::fmtest {
namespace {

namespace fs = std::filesystem;
using namespace lumet::ui;
using c::CoreStatus;
using uitest::pointAt;
using uitest::pushDrop;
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

std::vector<std::uint8_t> bytesOf(const fs::path& file) {
  std::vector<std::uint8_t> bytes;
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

void writeBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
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
    dropTarget_.reset();
    libraryWindow_.reset();
    window_.reset();
    RealLibraryTest::TearDown();
  }

  // The toolkit tests' hang guard: the real core behind the view answers in its own time.
  bool waitFor(const std::function<bool()>& done) { return uitest::pumpUntil(loop_, done); }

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
    ASSERT_TRUE(pointAt(loop_, *shown_, treeRow(path), true));
    ASSERT_TRUE(waitFor([&] {
      const auto l = controller_->listing();
      return l.image == path && !l.loading && fm_->selectedPath() == path;
    })) << path;
    ASSERT_FALSE(controller_->listing().failed) << controller_->listing().message;
  }
  void clickRow(const std::string& name) {
    ASSERT_FALSE(name.empty());
    ASSERT_TRUE(pointAt(loop_, *shown_, rowPoint(name), true));
    ASSERT_TRUE(waitFor([&] {
      return fm_->table().selectedEntries() == std::vector<std::string>{name};
    })) << name;
  }

  // The library in its dialog window as the program opens it, with the program's drop target,
  // over the library folder with both folders of the tree expanded.
  void openLibraryDialog(c::FileManagerDragHost& dragHost) {
    loop_.setEventHandler(&dispatchWindowEvent);
    win32::platform::DialogWindowOptions options;
    options.title = "媒体库";
    options.width = 820;
    options.height = 460;
    options.independent = true;
    options.theme = ThemeName::Light;
    auto frame = std::make_unique<DialogFrame>();
    frame->setFillBody(true, true, true);  // as the program's dialog host frames the library
    libraryWindow_ = std::make_unique<win32::platform::DialogWindow>(loop_, std::move(options),
                                                                     std::move(frame));
    auto owned = std::make_unique<win32::ui::FileManagerContent>(*controller_, dragHost);
    fm_ = owned.get();
    libraryWindow_->frame().setBody(std::move(owned));
    shown_ = &libraryWindow_->hostWindow();
    // As the program's composition root gives the library its drop target.
    win32::platform::DialogWindow& window = *libraryWindow_;
    win32::ui::FileManagerContent& content = *fm_;
    dropTarget_ = std::make_unique<win32::platform::FileDropTarget>(
        window.hwnd(),
        [this, &window, &content](win32::platform::DropKind kind, int x, int y) {
          const bool accepted = content.dragOver(kind == win32::platform::DropKind::DiskEntries,
                                                 window.screenToDips(x, y));
          if (accepted && kind == win32::platform::DropKind::DiskEntries) ++entriesAccepted_;
          return accepted;
        },
        [&window, &content](win32::platform::DropKind kind, int x, int y,
                            const std::vector<std::string>& paths, std::uint64_t) {
          const Point at = window.screenToDips(x, y);
          if (kind == win32::platform::DropKind::DiskEntries) {
            content.dropEntries(at);
          } else {
            content.dropFiles(at, paths);
          }
        },
        [&content] { content.clearDropTarget(); });
    libraryWindow_->show();
    ASSERT_TRUE(
        waitFor([&] { return uitest::viewable(shown_->id()) && shown_->paintCount() > 0; }));
    ASSERT_TRUE(xdotool(loop_, {"windowfocus", "--sync", uitest::xWindowName(shown_->id())}));

    detach_ = controller_->attach(shell_);
    gateway_->start();
    ASSERT_TRUE(waitFor([&] { return controller_->view().mode == c::FileTreeMode::noRoot; }))
        << gateway_->status().error;
    controller_->chooseRoot();
    ASSERT_TRUE(waitFor([&] { return hasNode("pc") && hasNode("apple"); }));
    if (!fm_->sidePaneOpen()) {
      const Rect b = fm_->sidePaneButton().bounds();
      ASSERT_TRUE(pointAt(loop_, *shown_, {b.x + b.width / 2, b.y + b.height / 2}, true));
      ASSERT_TRUE(waitFor([&] { return fm_->sidePaneOpen(); }));
    }
    ASSERT_TRUE(pointAt(loop_, *shown_, treeRow("pc"), true));
    ASSERT_TRUE(waitFor([&] { return hasNode("pc/fat12.img"); }));
    ASSERT_TRUE(pointAt(loop_, *shown_, treeRow("apple"), true));
    ASSERT_TRUE(waitFor([&] { return hasNode("apple/simple-dir-test.po"); }));
  }

  // Presses on the table row `name`, pulls the entries out and, once the drag runs in the
  // program's loop, a second hand takes the pointer to `to` (a point of the view) and lets go
  // there when the view has accepted the drop.
  void dragRowTo(const std::string& name, const std::function<Point()>& to) {
    const Point from{rowPoint(name).x + 80, rowPoint(name).y};
    ASSERT_TRUE(pointAt(loop_, *shown_, from, false));
    ASSERT_TRUE(xdotool(loop_, {"mousedown", "1"}));
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(SDL_GetWindowFromID(shown_->id()), &wx, &wy);
    for (int step = 1; step <= 4; ++step) {
      uitest::movePointer(wx + static_cast<int>(from.x) + 4 * step, wy + static_cast<int>(from.y));
    }
    const Point target = to();
    const int before = entriesAccepted_.load();
    std::atomic<bool> released{false};
    std::thread hand([&] {
      // Until the view takes the drop: the drag starts once the program has read the entries,
      // which a loaded machine's sanitized core can take long over. The limit is a hang guard.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
      for (int attempt = 0;
           entriesAccepted_.load() == before && std::chrono::steady_clock::now() < limit;
           ++attempt) {
        uitest::movePointer(wx + static_cast<int>(target.x) + attempt % 2,
                            wy + static_cast<int>(target.y));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (std::system("xdotool mouseup 1") != 0) ADD_FAILURE() << "xdotool mouseup failed";
      released = true;
    });
    EXPECT_TRUE(waitFor([&] { return released.load(); }));
    hand.join();
    EXPECT_GT(entriesAccepted_.load(), before) << "the view never took the drop";
  }

  // A screenshot to look at, kept in $VELBRA_KEEP_SHOTS when that names a folder.
  void keepShot(const std::string& name) {
    if (const char* folder = std::getenv("VELBRA_KEEP_SHOTS"); folder && *folder) {
      EXPECT_TRUE(
          uitest::writePng(uitest::screenshot(shown_->id()), std::string(folder) + "/" + name));
    }
  }

  std::atomic<int> entriesAccepted_{0};
  FakeDragHost dragHost_;
  std::unique_ptr<HostWindow> window_;
  std::unique_ptr<win32::platform::DialogWindow> libraryWindow_;
  std::unique_ptr<win32::platform::FileDropTarget> dropTarget_;
  HostWindow* shown_ = nullptr;  // the window the view is in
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
  shown_ = window_.get();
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

// The library in its dialog window as the program opens it, with the program's drop target:
// files dropped from another program arrive in a ProDOS image, a FAT image and a library folder;
// entries exported to a host folder keep the image's bytes, and a second export of the same
// entries takes copy names.
TEST_F(GuiLibraryOverRealCore, DroppedFilesArriveInImagesAndExportedEntriesKeepTheirBytes) {
  ASSERT_NO_FATAL_FAILURE(openLibraryDialog(dragHost_));

  const fs::path outside = base_ / "outside";
  fs::create_directories(outside);
  const std::string notes = "Notes from another program.\n";
  writeBytes(outside / "notes.txt", std::vector<std::uint8_t>(notes.begin(), notes.end()));
  std::vector<std::uint8_t> program(1500);
  for (std::size_t i = 0; i < program.size(); ++i)
    program[i] = static_cast<std::uint8_t>(i * 13 + 7);
  writeBytes(outside / "prog.bin", program);
  const std::vector<std::string> dropped = {(outside / "notes.txt").string(),
                                            (outside / "prog.bin").string()};
  // A drop lands where the pointer is: the side pane's empty space below the rows.
  const auto belowRows = [&] {
    const Rect table = fm_->table().bounds();
    return Point{table.x + table.width / 2, table.y + table.height - 20};
  };

  // Into the ProDOS image, as its reader (written apart from the program) lists it.
  openImage("apple/simple-dir-test.po");
  ASSERT_TRUE(pointAt(loop_, *shown_, belowRows(), false));
  pushDrop(shown_->id(), dropped);
  ASSERT_TRUE(waitFor([&] { return !row("NOTES").empty() && !row("PROG").empty(); })) << describe();
  const std::string listing =
      run("python3 '" + std::string(VELBRA_APPLE_DISK_READER) + "' prodos '" +
          (library_ / "apple/simple-dir-test.po").string() + "'");
  EXPECT_NE(listing.find("NOTES\t04\t0000\t" + std::to_string(notes.size()) + "\t" +
                         hexOf(std::vector<std::uint8_t>(notes.begin(), notes.end()))),
            std::string::npos)
      << listing.substr(0, 2000);
  EXPECT_NE(listing.find("PROG\t06\t2000\t1500\t" + hexOf(program)), std::string::npos);

  // Into the FAT image, as mtools read it.
  openImage("pc/fat12.img");
  ASSERT_TRUE(pointAt(loop_, *shown_, belowRows(), false));
  pushDrop(shown_->id(), dropped);
  ASSERT_TRUE(waitFor([&] { return !row("notes.txt").empty() && !row("prog.bin").empty(); }))
      << describe();
  const std::string fat = (library_ / "pc/fat12.img").string();
  EXPECT_EQ(run("mtype -i '" + fat + "' ::/notes.txt"), notes);
  const fs::path fromFat = base_ / "prog-from-fat.bin";
  EXPECT_EQ(run("mcopy -n -i '" + fat + "' ::/prog.bin '" + fromFat.string() + "'"), "");
  EXPECT_EQ(bytesOf(fromFat), program);

  // Onto a tree folder: the files are copied into the library folder.
  ASSERT_TRUE(pointAt(loop_, *shown_, treeRow("apple"), false));
  pushDrop(shown_->id(), {(outside / "notes.txt").string()});
  ASSERT_TRUE(waitFor([&] { return fs::exists(library_ / "apple/notes.txt"); })) << describe();
  EXPECT_EQ(bytesOf(library_ / "apple/notes.txt"), bytesOf(outside / "notes.txt"));

  // Export the two dropped files out of the FAT image from the entry menu, twice.
  const fs::path exported = base_ / "exported";
  fs::create_directories(exported);
  dialog_.folder = exported.string();
  ASSERT_TRUE(waitFor([&] { return !row("notes.txt").empty(); }));
  clickRow(row("notes.txt"));
  ASSERT_TRUE(pointAt(loop_, *shown_, rowPoint(row("prog.bin")), false));
  ASSERT_TRUE(xdotool(loop_, {"keydown", "ctrl", "click", "1", "keyup", "ctrl"}));
  ASSERT_TRUE(waitFor([&] { return fm_->table().selectedEntries().size() == 2; }));
  // Right on a selected row, then the menu's export item.
  const auto exportFromMenu = [&](const std::string& onRow) {
    ASSERT_TRUE(pointAt(loop_, *shown_, rowPoint(row(onRow)), false));
    ASSERT_TRUE(xdotool(loop_, {"click", "3"}));
    ASSERT_TRUE(waitFor([&] { return fm_->contextMenu().isOpen(); }));
    MenuPopup* menu = fm_->contextMenu().popup();
    const auto& items = menu->items();
    const auto at = std::find_if(items.begin(), items.end(),
                                 [](const MenuItem& m) { return m.id == "export"; });
    ASSERT_NE(at, items.end());
    EXPECT_EQ(at->label, "导出到文件夹…");
    const Rect r = menu->itemRect(static_cast<std::size_t>(at - items.begin()));
    ASSERT_TRUE(pointAt(loop_, *shown_, {r.x + r.width / 2, r.y + r.height / 2}, true));
  };
  // The FAT image keeps 8.3 names: the files come out under them.
  const std::string notesName = row("notes.txt"), programName = row("prog.bin");
  EXPECT_EQ(notesName, "NOTES.TXT");
  exportFromMenu("prog.bin");
  ASSERT_TRUE(waitFor([&] {
    return fs::exists(exported / notesName) && fs::exists(exported / programName);
  })) << describe();
  EXPECT_EQ(bytesOf(exported / programName), program);
  EXPECT_EQ(bytesOf(exported / notesName), bytesOf(outside / "notes.txt"));
  exportFromMenu("prog.bin");
  ASSERT_TRUE(waitFor([&] {
    return fs::exists(exported / "NOTES - 副本.TXT") && fs::exists(exported / "PROG - 副本.BIN");
  })) << describe();
  EXPECT_EQ(bytesOf(exported / "PROG - 副本.BIN"), program);
  EXPECT_EQ(dialog_.titles.back(), "导出到文件夹");

  // Out of the ProDOS image: the file the drop stored, under the name its type suggests.
  openImage("apple/simple-dir-test.po");
  clickRow(row("PROG"));
  exportFromMenu("PROG");
  ASSERT_TRUE(waitFor([&] { return fs::exists(exported / "PROG.BIN"); })) << describe();
  EXPECT_EQ(bytesOf(exported / "PROG.BIN"), program);
}

// Entries dragged out of an image onto another program's window (a file manager's, which takes X
// drops) arrive there with the image's bytes, as mtools reads them out of the image. The files
// the drag wrote for it stay until the program ends.
TEST_F(GuiLibraryOverRealCore, EntriesDraggedToAnotherProgramArriveWithTheImagesBytes) {
  const fs::path temporary = base_ / "tmp";
  const fs::path received = base_ / "received";
  fs::create_directories(temporary);
  fs::create_directories(received);
  const char* oldTemporary = std::getenv("TMPDIR");
  const std::string keptTemporary = oldTemporary ? oldTemporary : "";
  ::setenv("TMPDIR", temporary.c_str(), 1);
  struct Restore {
    bool had;
    std::string value;
    ~Restore() { had ? ::setenv("TMPDIR", value.c_str(), 1) : ::unsetenv("TMPDIR"); }
  } restore{oldTemporary != nullptr, keptTemporary};

  win32::infra::SessionDiskDragHost sessionHost;
  ASSERT_NO_FATAL_FAILURE(openLibraryDialog(sessionHost));
  win32::platform::setDragSessionHost({&loop_, 0, {}, {}});
  struct EndSession {
    ~EndSession() { win32::platform::setDragSessionHost({}); }
  } endSession;
  SDL_SetWindowPosition(SDL_GetWindowFromID(shown_->id()), 0, 0);
  ASSERT_TRUE(waitFor([&] {
    int x = -1, y = -1;
    SDL_GetWindowPosition(SDL_GetWindowFromID(shown_->id()), &x, &y);
    return x == 0 && y == 0;
  }));
  shell_platform_test::Child other(VELBRA_XDND_TARGET, {received.string(), "900", "120"});
  ASSERT_TRUE(other.waitForOutput(" .\n")) << other.output();
  const int targetX = 900 + 150, targetY = 120 + 100;

  openImage("pc/fat12.img");
  const std::string first = row("short.txt"), second = row("long.txt");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  clickRow(first);
  ASSERT_TRUE(pointAt(loop_, *shown_, rowPoint(second), false));
  ASSERT_TRUE(xdotool(loop_, {"keydown", "ctrl", "click", "1", "keyup", "ctrl"}));
  ASSERT_TRUE(waitFor([&] { return fm_->table().selectedEntries().size() == 2; }));

  // Press on a selected row and pull away: once the entries are read the drag runs inside the
  // program's loop, so a second hand moves the pointer to the other program and lets go there.
  // The press stands away from the click before it, which would make it a double click.
  const Point from{rowPoint(second).x + 80, rowPoint(second).y};
  ASSERT_TRUE(pointAt(loop_, *shown_, from, false));
  ASSERT_TRUE(xdotool(loop_, {"mousedown", "1"}));
  for (int step = 1; step <= 4; ++step) {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(SDL_GetWindowFromID(shown_->id()), &wx, &wy);
    uitest::movePointer(wx + static_cast<int>(from.x) + 4 * step, wy + static_cast<int>(from.y));
  }
  std::atomic<bool> released{false};
  std::thread hand([&] {
    for (int attempt = 0;
         attempt < 1200 && !other.waitForOutput("position\n", std::chrono::milliseconds(100));
         ++attempt) {
      uitest::movePointer(targetX + attempt % 2, targetY);
    }
    if (std::system("xdotool mouseup 1") != 0) ADD_FAILURE() << "xdotool mouseup failed";
    released = true;
  });
  EXPECT_TRUE(waitFor([&] { return released.load(); }));
  hand.join();
  ASSERT_TRUE(other.waitForOutput("finished\n")) << other.output();
  EXPECT_NE(other.output().find("copied 2\n"), std::string::npos) << other.output();

  const std::string image = (library_ / "pc/fat12.img").string();
  for (const std::string& name : {first, second}) {
    const fs::path fromImage = base_ / ("mcopy-" + name);
    EXPECT_EQ(run("mcopy -n -i '" + image + "' '::/" + name + "' '" + fromImage.string() + "'"),
              "");
    ASSERT_TRUE(fs::exists(received / name)) << other.output();
    EXPECT_EQ(bytesOf(received / name), bytesOf(fromImage)) << name;
    EXPECT_FALSE(bytesOf(fromImage).empty()) << name;
  }
  // The drag did not move or copy anything inside the library.
  EXPECT_EQ(controller_->listing().image, "pc/fat12.img");
  EXPECT_FALSE(row(first).empty());

  // The written files wait for the end of the program, which removes them.
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(temporary)) folders.push_back(entry.path());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].filename().string().rfind("velbra-drag-", 0), 0u);
  EXPECT_EQ(bytesOf(folders[0] / first), bytesOf(received / first));
  win32::platform::removeDragFolders();
  EXPECT_TRUE(fs::is_empty(temporary));
}

// Entries dragged inside the library land as a copy and paste would put them: onto another
// image's row in the tree they are copied into that image, onto a tree folder they are exported
// there, a second time under copy names. The bytes are checked with tools apart from the program.
TEST_F(GuiLibraryOverRealCore, EntriesDraggedOntoAnotherImageOrAFolderArriveWithTheirBytes) {
  win32::infra::SessionDiskDragHost sessionHost;
  ASSERT_NO_FATAL_FAILURE(openLibraryDialog(sessionHost));
  win32::platform::setDragSessionHost({&loop_, 0, {}, {}});
  struct EndSession {
    ~EndSession() { win32::platform::setDragSessionHost({}); }
  } endSession;
  const std::string fat = (library_ / "pc/fat12.img").string();
  const fs::path fromFat = base_ / "short-from-fat.txt";
  ASSERT_EQ(run("mcopy -n -i '" + fat + "' ::/short.txt '" + fromFat.string() + "'"), "");
  const std::vector<std::uint8_t> shortBytes = bytesOf(fromFat);
  ASSERT_FALSE(shortBytes.empty());

  // Onto the ProDOS image in the tree: copied into its root, as its reader lists it.
  openImage("pc/fat12.img");
  const std::string entry = row("short.txt");
  clickRow(entry);
  const std::string prodos = (library_ / "apple/simple-dir-test.po").string();
  const auto prodosListing = [&] {
    return run("python3 '" + std::string(VELBRA_APPLE_DISK_READER) + "' prodos '" + prodos + "'");
  };
  const std::vector<std::uint8_t> prodosBefore = bytesOf(prodos);
  ASSERT_NO_FATAL_FAILURE(dragRowTo(entry, [&] { return treeRow("apple/simple-dir-test.po"); }));
  ASSERT_TRUE(waitFor([&] { return bytesOf(prodos) != prodosBefore; })) << describe();
  const std::string listing = prodosListing();
  EXPECT_NE(listing.find("\nSHORT\t04\t0000\t" + std::to_string(shortBytes.size()) + "\t" +
                         hexOf(shortBytes)),
            std::string::npos)
      << listing.substr(0, 1500);
  EXPECT_EQ(controller_->listing().image, "pc/fat12.img") << "the shown image stays";
  EXPECT_FALSE(row("short.txt").empty()) << "a drag between images copies";

  // Onto the folder "pc" in the tree: exported there, then again under a copy name.
  const fs::path exported(entry);
  const std::string copyName = exported.stem().string() + " - 副本" + exported.extension().string();
  for (const std::string& name : {entry, copyName}) {
    clickRow(entry);
    ASSERT_NO_FATAL_FAILURE(dragRowTo(entry, [&] { return treeRow("pc"); }));
    ASSERT_TRUE(waitFor([&] { return fs::exists(library_ / "pc" / name); })) << describe();
    ASSERT_TRUE(waitFor([&] { return bytesOf(library_ / "pc" / name) == shortBytes; })) << name;
  }
  EXPECT_TRUE(confirmation_.asked.empty()) << "a copy asks nothing";
}

// Images the library cannot read say why in the side pane, and a hybrid disk says which of its
// two file systems is shown and names the other.
TEST_F(GuiLibraryOverRealCore, UnreadableImagesSayWhyAndHybridsNameTheirOtherSide) {
  const auto images = testsupport::unreadableImages();
  for (const auto& image : images) writeBytes(library_ / "apple" / image.name, image.bytes);
  const auto dos = bytesOf(testsupport::testdataPath("disks/dos33/new-init.do"));
  const auto prodos = bytesOf(testsupport::testdataPath("disks/prodos/blank-140k.po"));
  ASSERT_FALSE(dos.empty());
  ASSERT_FALSE(prodos.empty());
  writeBytes(library_ / "apple/hybrid-prodos.po", testsupport::dosProdosHybrid(dos, prodos));
  writeBytes(library_ / "apple/hybrid-cpm.do", testsupport::dosCpmHybrid(dos));
  ASSERT_NO_FATAL_FAILURE(openLibraryDialog(dragHost_));
  ASSERT_TRUE(waitFor([&] { return hasNode("apple/hybrid-cpm.do") && hasNode("apple/flux.woz"); }));

  for (const auto& image : images) {
    SCOPED_TRACE(image.name);
    const std::string path = "apple/" + image.name;
    ASSERT_TRUE(pointAt(loop_, *shown_, treeRow(path), true));
    ASSERT_TRUE(waitFor([&] {
      const auto l = controller_->listing();
      return l.image == path && !l.loading && l.failed;
    })) << describe();
    const std::string message = controller_->listing().message;
    EXPECT_EQ(message.rfind("无法查看这个镜像的内容：未识别（", 0), 0u) << message;
    EXPECT_NE(message.find(image.why), std::string::npos) << message;
    // The pane shows the words, not an empty table.
    ASSERT_TRUE(waitFor([&] { return fm_->listMessage().visible(); }));
    EXPECT_EQ(fm_->listMessage().label()->text(), message);
    if (image.name == "disk35.woz") {
      ASSERT_TRUE(uitest::parkPointer(loop_));
      ASSERT_TRUE(uitest::repainted(loop_, *shown_));
      keepShot("fm-unreadable-woz35.png");
    }
  }

  struct Hybrid {
    const char* path;
    const char* shown;
    const char* other;
    const char* entry;  // a name only the shown side has
  };
  for (const Hybrid& h : {Hybrid{"apple/hybrid-prodos.po", "ProDOS", "Apple DOS 3.3", ""},
                          Hybrid{"apple/hybrid-cpm.do", "Apple DOS 3.3", "Apple CP/M", "HELLO"}}) {
    SCOPED_TRACE(h.path);
    openImage(h.path);
    const auto l = controller_->listing();
    EXPECT_EQ(l.formatName, std::string(h.shown) + "（盘上另有 " + h.other +
                                " 文件系统，这里显示的是 " + h.shown + "）");
    EXPECT_EQ(l.summary.rfind(l.formatName, 0), 0u) << l.summary;
    if (*h.entry) {
      EXPECT_FALSE(row(h.entry).empty()) << describe();
    }
  }
  ASSERT_TRUE(uitest::parkPointer(loop_));
  ASSERT_TRUE(uitest::repainted(loop_, *shown_));
  keepShot("fm-hybrid-cpm.png");
}

}  // namespace
}  // namespace velbra::fmtest
