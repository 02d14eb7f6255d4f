// The media library over the real core, as the program wires it: the controller talks through
// the shell's request router (with the file-manager handlers) to the in-process core gateway,
// replies come back through the UI thread's loop, and the library is a temporary folder with
// copies of the shared disk images. The recycle bin is the freedesktop trash under a temporary
// XDG_DATA_HOME. Every wait is for the condition asserted, with a generous deadline.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "file_manager_rig.hpp"
#include "lumet/ui/event_loop.hpp"
#include "shell_kit/fake_services.hpp"
#include "shell_kit/real_library.hpp"
#include "testdata.hpp"
#include "ui_pump.hpp"
#include "velbra/shell/entry/file_manager_handlers.hpp"
#include "velbra/shell/entry/main_request_router.hpp"
#include "velbra/shell/infra/in_process_core_gateway.hpp"
#include "velbra/shell/infra/latest_frame_slot.hpp"
#include "velbra/shell/infra/memory_dropped_files.hpp"
#include "velbra/shell/platform/ui_thread.hpp"

namespace velbra::tests::filemanager {
namespace {

namespace fs = std::filesystem;
using win32::contracts::CoreStatus;
using win32::contracts::FileListingView;

std::vector<std::string> entryNames(const FileListingView& listing) {
  std::vector<std::string> names;
  for (const auto& entry : listing.entries) names.push_back(entry.name);
  return names;
}

bool hasEntry(const FileListingView& listing, const std::string& name) {
  const auto names = entryNames(listing);
  return std::find(names.begin(), names.end(), name) != names.end();
}

class LibraryOverRealCore : public testsupport::RealLibraryTest<FakeConfirmation> {
 protected:
  void SetUp() override {
    VELBRA_REQUIRE_DATA(testsupport::testdataPath("disks/dos33/new-init.do"));
    RealLibraryTest::SetUp();
  }

  std::vector<std::string> pathsOf() {
    std::vector<std::string> paths;
    for (const auto& node : controller_->view().nodes) paths.push_back(node.path);
    return paths;
  }

  bool waitFor(const std::function<bool()>& done) { return testsupport::pumpUntil(loop_, done); }

  // As the program starts: modules attach before the core runs; then the user picks the folder.
  void openLibrary() {
    detach_ = controller_->attach(shell_);
    gateway_->start();
    ASSERT_TRUE(waitFor([&] {
      return gateway_->status().state != CoreStatus::starting &&
             gateway_->status().state != CoreStatus::stopped;
    }));
    ASSERT_EQ(gateway_->status().state, CoreStatus::running) << gateway_->status().error;
    ASSERT_TRUE(waitFor([&] { return controller_->view().mode == FileTreeMode::noRoot; }))
        << "mode " << static_cast<int>(controller_->view().mode) << " "
        << controller_->view().message;
    controller_->chooseRoot();
    // The core's change event may show the new root before the pick's own reply, which then
    // forgets the folders loaded so far: wait for both. The router answers that reply in the
    // same turn as the shell state takes the folder.
    ASSERT_TRUE(waitFor([&] {
      return state_.current.fileManagerRoot == library_.string() &&
             controller_->view().mode == FileTreeMode::ready;
    })) << controller_->view().message;
  }

  void expand(const std::string& folder) {
    controller_->expandFolder(folder);
    ASSERT_TRUE(waitFor([&] {
      for (const auto& node : controller_->view().nodes)
        if (node.path.rfind(folder + "/", 0) == 0) return true;
      return false;
    })) << folder;
  }

  // Shows an image and waits for its listing.
  FileListingView show(const std::string& path) {
    controller_->openImage(path);
    EXPECT_TRUE(waitFor([&] {
      const auto listing = controller_->listing();
      return listing.image == path && !listing.loading;
    })) << path;
    return controller_->listing();
  }
};

TEST_F(LibraryOverRealCore, BrowsesTheTreeAndListsDosProdosAndFatImages) {
  openLibrary();
  EXPECT_EQ(dialog_.titles, (std::vector<std::string>{"选择媒体库的目录"}));
  EXPECT_EQ(controller_->view().root, library_.string());
  EXPECT_EQ(pathsOf(), (std::vector<std::string>{"apple", "pc"}));
  expand("apple");
  expand("pc");
  EXPECT_EQ(pathsOf(), (std::vector<std::string>{"apple", "apple/simple-dir-test.po",
                                                 "apple/simple-sparse.do", "pc", "pc/fat12.img"}));
  for (const auto& node : controller_->view().nodes) {
    if (!node.directory) {
      EXPECT_EQ(node.kind, "floppy") << node.path;
    }
  }
  // The kinds of blank image come in a reply of their own, which on a loaded run came after the
  // folders' listings.
  EXPECT_TRUE(waitFor([&] { return !controller_->blankKinds().empty(); }));

  auto dos = show("apple/simple-sparse.do");
  EXPECT_FALSE(dos.failed) << dos.message;
  EXPECT_EQ(dos.format, "appledos33");
  EXPECT_EQ(dos.sectorsPerTrack, 16);
  EXPECT_EQ(dos.capacity > 0, true);
  EXPECT_EQ(dos.entries.size(), 16u);
  EXPECT_TRUE(hasEntry(dos, "HELLO"));
  EXPECT_TRUE(hasEntry(dos, "BIG BIN"));
  EXPECT_NE(dos.summary.find(dos.formatName + " · 每道 16 扇区\n容量 "), std::string::npos)
      << dos.summary;

  auto prodos = show("apple/simple-dir-test.po");
  EXPECT_FALSE(prodos.failed) << prodos.message;
  EXPECT_EQ(prodos.format, "prodos");
  EXPECT_EQ(entryNames(prodos),
            (std::vector<std::string>{"SUBDIR1", "FILES.ADD.WITH", "PRODOS.1.1.1"}));
  controller_->enterFolder("SUBDIR1");
  ASSERT_TRUE(waitFor([&] { return !controller_->listing().loading; }));
  EXPECT_EQ(controller_->listing().entries.size(), 16u) << "A to O and SUBDIR2";
  EXPECT_TRUE(hasEntry(controller_->listing(), "SUBDIR2"));

  auto fat = show("pc/fat12.img");
  EXPECT_FALSE(fat.failed) << fat.message;
  EXPECT_EQ(fat.format, "fat12");
  EXPECT_EQ(fat.sectorsPerTrack, 0);
  EXPECT_EQ(entryNames(fat),
            (std::vector<std::string>{"long.txt", "short.txt", "very", "very-long-dir-name"}));
  EXPECT_TRUE(fat.entries[2].directory);
  EXPECT_EQ(fat.entries[0].size, "14,000");
  EXPECT_TRUE(shell_.notices.empty()) << shell_.notices.front().text;
}

TEST_F(LibraryOverRealCore, CopiesAnEntryBetweenImagesRenamesRemovesAndUndoes) {
  openLibrary();
  expand("apple");
  show("apple/simple-sparse.do");
  controller_->copyEntries({"HELLO"});
  auto prodos = show("apple/simple-dir-test.po");
  ASSERT_FALSE(hasEntry(prodos, "HELLO"));
  controller_->paste();
  ASSERT_TRUE(waitFor([&] { return hasEntry(controller_->listing(), "HELLO"); }))
      << "the core's change event lists the image again; notices: "
      << testing::PrintToString(shell_.noticeTexts());
  EXPECT_TRUE(confirmation_.asked.empty()) << "a copy asks nothing";
  EXPECT_TRUE(controller_->canPaste()) << "a copy stays on the clipboard";

  controller_->renameEntry("HELLO", "GREETING");
  ASSERT_TRUE(waitFor([&] {
    const auto listing = controller_->listing();
    return hasEntry(listing, "GREETING") && !hasEntry(listing, "HELLO");
  })) << testing::PrintToString(shell_.noticeTexts());
  const auto depth = controller_->listing().undoDepth;
  EXPECT_GE(depth, 2);

  controller_->removeEntries({"GREETING"});
  ASSERT_EQ(confirmation_.asked.size(), 1u);
  EXPECT_EQ(
      confirmation_.asked[0],
      (Question{"删除", "从镜像“simple-dir-test.po”里删除“GREETING”？删除后可以用 Ctrl+Z 撤销。"}));
  ASSERT_TRUE(waitFor([&] { return !hasEntry(controller_->listing(), "GREETING"); }));

  controller_->undo();
  // The undo's reply and the listing its change event brings may come in either order.
  ASSERT_TRUE(waitFor(
      [&] { return hasEntry(controller_->listing(), "GREETING") && !shell_.notices.empty(); }));
  EXPECT_EQ(shell_.notices.back().kind, win32::contracts::kNoticeSuccess);
  EXPECT_EQ(shell_.notices.back().text.rfind("已撤销", 0), 0u) << shell_.notices.back().text;
  EXPECT_EQ(controller_->listing().undoDepth, depth);
  // The source image is unchanged.
  EXPECT_TRUE(hasEntry(show("apple/simple-sparse.do"), "HELLO"));
}

TEST_F(LibraryOverRealCore, ACutEntryMovesToAnotherImageAfterAsking) {
  openLibrary();
  expand("apple");
  show("apple/simple-sparse.do");
  controller_->cutEntriesToClipboard({"TXT SMALL"});
  EXPECT_EQ(controller_->cutEntries(), (std::vector<std::string>{"TXT SMALL"}));
  show("apple/simple-dir-test.po");
  controller_->enterFolder("SUBDIR1");
  ASSERT_TRUE(waitFor([&] { return !controller_->listing().loading; }));
  controller_->paste();
  EXPECT_EQ(confirmation_.asked,
            (std::vector<Question>{{"移动", "把“TXT SMALL”移动到镜像“simple-dir-test.po”？"}}));
  // ProDOS names have no spaces: the core names the copy by its own rules.
  ASSERT_TRUE(waitFor([&] {
    return (controller_->listing().entries.size() == 17 && !controller_->canPaste()) ||
           !shell_.notices.empty();
  })) << testing::PrintToString(entryNames(controller_->listing()));
  ASSERT_TRUE(shell_.notices.empty()) << shell_.notices.front().text;
  EXPECT_FALSE(controller_->canPaste()) << "a cut pasted into another image leaves the clipboard";
  // The entry left its old image only after it arrived in the new one.
  show("apple/simple-sparse.do");
  ASSERT_TRUE(waitFor([&] {
    const auto source = controller_->listing();
    return source.entries.size() == 15 && !hasEntry(source, "TXT SMALL");
  })) << testing::PrintToString(entryNames(controller_->listing()));
}

TEST_F(LibraryOverRealCore, DeletesAHostItemToTheRecycleBinAfterAsking) {
  openLibrary();
  expand("pc");
  show("pc/fat12.img");
  confirmation_.answer = false;
  controller_->removeItems({"pc/fat12.img"});
  loop_.step(std::chrono::milliseconds(1));
  ASSERT_TRUE(fs::exists(library_ / "pc/fat12.img")) << "declined: nothing happens";
  confirmation_.answer = true;
  controller_->removeItems({"pc/fat12.img"});
  EXPECT_EQ(confirmation_.asked.back(), (Question{"删除", "删除“fat12.img”？它会被移进回收站。"}));
  ASSERT_TRUE(waitFor([&] { return !controller_->listing().shown; }))
      << "the shown image was removed";
  ASSERT_TRUE(waitFor([&] {
    return pathsOf() == std::vector<std::string>{"apple", "pc"};
  })) << "the tree follows the core's change event";
  EXPECT_FALSE(fs::exists(library_ / "pc/fat12.img"));
  EXPECT_TRUE(fs::exists(base_ / "data/Trash/files/fat12.img"));
  EXPECT_TRUE(fs::exists(base_ / "data/Trash/info/fat12.img.trashinfo"));
  EXPECT_TRUE(shell_.notices.empty()) << shell_.notices.front().text;
}

TEST_F(LibraryOverRealCore, MovesAHostImageAfterAskingAndTheShownItemFollows) {
  openLibrary();
  expand("apple");
  expand("pc");
  show("apple/simple-sparse.do");
  controller_->moveItems({"apple/simple-sparse.do"}, "pc");
  EXPECT_EQ(confirmation_.asked,
            (std::vector<Question>{{"移动", "把“simple-sparse.do”移动到文件夹“pc”？"}}));
  ASSERT_TRUE(waitFor([&] { return controller_->listing().image == "pc/simple-sparse.do"; }))
      << testing::PrintToString(shell_.noticeTexts());
  EXPECT_EQ(controller_->listing().entries.size(), 16u)
      << "the listing stays valid under its new path";
  ASSERT_TRUE(waitFor([&] {
    return pathsOf() == std::vector<std::string>{"apple", "apple/simple-dir-test.po", "pc",
                                                 "pc/fat12.img", "pc/simple-sparse.do"};
  })) << testing::PrintToString(pathsOf());
  EXPECT_TRUE(fs::exists(library_ / "pc/simple-sparse.do"));
  // It is still the same image to the core: a change is listed under the new path.
  controller_->renameEntry("HELLO", "HI");
  ASSERT_TRUE(waitFor([&] { return hasEntry(controller_->listing(), "HI"); }))
      << testing::PrintToString(shell_.noticeTexts());
}

TEST_F(LibraryOverRealCore, ImportsDroppedFilesAndRefusesForgottenOnes) {
  openLibrary();
  expand("pc");
  show("pc/fat12.img");
  const auto note = base_ / "notes.txt";
  std::ofstream(note) << "Rust is cool!\n";
  controller_->importPaths({note.string(), (base_ / "missing.txt").string()}, "very");
  ASSERT_TRUE(waitFor([&] { return !shell_.notices.empty(); }));
  ASSERT_EQ(shell_.notices.size(), 1u)
      << "one of the two failed: " << testing::PrintToString(shell_.noticeTexts());
  EXPECT_EQ(shell_.notices[0].text.rfind("missing.txt：", 0), 0u) << shell_.notices[0].text;
  controller_->enterFolder("very");
  ASSERT_TRUE(waitFor([&] {
    return hasEntry(controller_->listing(), "notes.txt") ||
           hasEntry(controller_->listing(), "NOTES.TXT");
  })) << testing::PrintToString(entryNames(controller_->listing()));

  // More files than the dropped-files service keeps: the earliest ids are already forgotten.
  std::vector<std::string> many;
  for (int i = 0; i < 65; ++i) many.push_back(note.string());
  shell_.notices.clear();
  controller_->copyInPaths(many, "apple");
  ASSERT_TRUE(waitFor([&] { return !shell_.notices.empty(); }));
  EXPECT_EQ(shell_.noticeTexts(), (std::vector<std::string>{"拖入的文件已失效，请重新拖入"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(library_ / "apple"), fs::directory_iterator{}), 2)
      << "nothing was copied";
}

TEST_F(LibraryOverRealCore, PastesAFileOfTheTreeIntoAnImageAndItsEntryBackIntoAFolder) {
  std::ofstream(library_ / "pc" / "notes.txt") << "Rust is cool!\n";
  openLibrary();
  expand("pc");
  controller_->copyItems({"pc/notes.txt"});
  show("pc/fat12.img");
  ASSERT_TRUE(controller_->canPaste());
  controller_->paste();
  std::string name;
  ASSERT_TRUE(waitFor([&] {
    for (const auto& entry : controller_->listing().entries)
      if (entry.name == "notes.txt" || entry.name == "NOTES.TXT") name = entry.name;
    return !name.empty() || !shell_.notices.empty();
  })) << testing::PrintToString(entryNames(controller_->listing()));
  ASSERT_FALSE(name.empty()) << testing::PrintToString(shell_.noticeTexts());

  controller_->copyEntries({name});
  ASSERT_TRUE(controller_->canPasteItems());
  shell_.notices.clear();
  controller_->pasteItems("apple");
  ASSERT_TRUE(waitFor([&] { return !shell_.notices.empty(); }));
  EXPECT_EQ(shell_.noticeTexts(),
            (std::vector<std::string>{"已导出到 " + (library_ / "apple").string()}));
  std::ifstream in(library_ / "apple" / name, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "Rust is cool!\n");
}

TEST_F(LibraryOverRealCore, StaleListingsAfterSwitchingAreDroppedAndOutsideChangesRefresh) {
  openLibrary();
  expand("apple");
  // Walk into a folder and straight back out: only the last listing counts.
  show("apple/simple-dir-test.po");
  // The core answers in order, so a stale reply would show before the fresh one replaced it:
  // the listener sees every state the view could draw.
  bool sawStale = false;
  bool switched = false;
  auto unsubscribe = controller_->subscribe([&] {
    const auto shown = controller_->listing();
    if (hasEntry(shown, "SUBDIR2") || (switched && hasEntry(shown, "HELLO"))) sawStale = true;
  });
  controller_->enterFolder("SUBDIR1");
  controller_->goUp();
  controller_->openImage("apple/simple-sparse.do");
  controller_->openImage("apple/simple-dir-test.po");
  switched = true;
  ASSERT_TRUE(waitFor([&] { return !controller_->listing().loading; }));
  // Any reply still due would land now; give the loop the chance.
  for (int i = 0; i < 20; ++i) loop_.step(std::chrono::milliseconds(5));
  unsubscribe();
  EXPECT_FALSE(sawStale) << "a listing of a folder or image left behind was shown";
  auto listing = controller_->listing();
  EXPECT_EQ(listing.image, "apple/simple-dir-test.po");
  EXPECT_TRUE(listing.directory.empty());
  EXPECT_EQ(entryNames(listing),
            (std::vector<std::string>{"SUBDIR1", "FILES.ADD.WITH", "PRODOS.1.1.1"}));

  // Another program rewrites the shown DOS image: the listing follows without being asked.
  listing = show("apple/simple-sparse.do");
  ASSERT_EQ(listing.entries.size(), 16u);
  {
    const auto fresh =
        testsupport::readFileBytes(testsupport::testdataPath("disks/dos33/new-init.do"));
    std::ofstream out(library_ / "apple/simple-sparse.do", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(fresh.data()),
              static_cast<std::streamsize>(fresh.size()));
  }
  ASSERT_TRUE(waitFor([&] { return controller_->listing().entries.size() == 1; }))
      << testing::PrintToString(entryNames(controller_->listing()));
  EXPECT_EQ(entryNames(controller_->listing()), (std::vector<std::string>{"HELLO"}));
}

}  // namespace
}  // namespace velbra::tests::filemanager
