#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui_support.hpp"
#include "linux/child_process.hpp"
#include "linux/xdnd_source.hpp"
#include "lumet/ui/event_loop.hpp"
#include "lumet/ui/host_window.hpp"
#include "process_support.hpp"
#include "support.hpp"
#include "velbra/shell/platform/drag_drop.hpp"
#include "x_pointer.hpp"

namespace {

namespace platform = velbra::win32::platform;
namespace ui = lumet::ui;
namespace fs = std::filesystem;
using velbra::shell_platform_test::Child;
using velbra::shell_platform_test::ScopedEnv;
using velbra::shell_platform_test::TempFolder;
using velbra::shell_platform_test::waitFor;

int xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const auto result = platform::process::runToEnd(argv);
  return result.startError != 0 ? -1 : result.exitStatus;
}

int xErrors = 0;
int countXError(Display*, XErrorEvent*) {
  ++xErrors;
  return 0;
}

// The first viewable window under `w` titled `title`, walked over a connection of the test's
// own. zenity makes and drops windows while the box comes up: xdotool search, looking at one
// already gone, printed "X Error of failed request: BadWindow" into the entry's log. Here a
// window gone between the listing and the look is left out.
Window viewableTitled(Display* d, Window w, const std::string& title) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  xErrors = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count) || xErrors != 0) return 0;
  const std::vector<Window> list(children, children + count);
  if (children != nullptr) XFree(children);
  for (const Window child : list) {
    XWindowAttributes attributes;
    xErrors = 0;
    if (!XGetWindowAttributes(d, child, &attributes) || xErrors != 0 ||
        attributes.map_state != IsViewable)
      continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    xErrors = 0;
    const int status = XGetWindowProperty(d, child, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024,
                                          False, XInternAtom(d, "UTF8_STRING", False), &type,
                                          &format, &items, &after, &data);
    const bool named = status == Success && xErrors == 0 && data != nullptr &&
                       std::string(reinterpret_cast<const char*>(data), items) == title;
    if (data != nullptr) XFree(data);
    if (named) return child;
    if (const Window below = viewableTitled(d, child, title)) return below;
  }
  return 0;
}

// The decimal id of a viewable window titled exactly `title`; empty while there is none.
std::string windowTitled(const std::string& title) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return {};
  XSync(d, False);
  const auto previous = XSetErrorHandler(countXError);
  const Window found = viewableTitled(d, DefaultRootWindow(d), title);
  XSync(d, False);
  XSetErrorHandler(previous);
  XCloseDisplay(d);
  return found ? std::to_string(found) : std::string();
}

// The window the window manager has made active; 0 when none.
Window activeWindowOf(Display* d) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  Window active = 0;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1,
                         False, AnyPropertyType, &type, &format, &items, &after,
                         &data) == Success &&
      data != nullptr && items == 1 && format == 32)
    active = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  if (data != nullptr) XFree(data);
  return active;
}

// Asks the window manager to activate the window and waits until it is active, as xdotool's
// windowactivate --sync does, over a connection of the test's own: a box that took a key goes
// meanwhile, and xdotool, looking at it then, printed BadWindow. False once the window is gone.
bool activate(const std::string& window) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  const Window w = std::stoul(window);
  const auto previous = XSetErrorHandler(countXError);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // as a pager or a user's tool asks
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  const bool active = waitFor(
      [&] {
        XWindowAttributes attributes;
        xErrors = 0;
        if (!XGetWindowAttributes(d, w, &attributes) || xErrors != 0) return true;  // gone
        return activeWindowOf(d) == w;
      },
      std::chrono::seconds(120));
  xErrors = 0;
  XWindowAttributes attributes;
  const bool there = XGetWindowAttributes(d, w, &attributes) && xErrors == 0;
  XSync(d, False);
  XSetErrorHandler(previous);
  XCloseDisplay(d);
  return active && there;
}

void movePointer(int x, int y) {
  ASSERT_TRUE(velbra::uitest::movePointer(x, y));
}

int xclipIn(const std::string& bytes) {
  // xclip serves the selection from a child it leaves running; the test's X server ends it.
  std::FILE* pipe = ::popen("xclip -selection clipboard -t UTF8_STRING -i", "w");
  if (pipe == nullptr) return -1;
  std::fwrite(bytes.data(), 1, bytes.size(), pipe);
  return ::pclose(pipe);
}

TEST(GuiClipboard, TextReadsBackAndBadBytesReadEmpty) {
  ASSERT_EQ(xclipIn("卡带 text"), 0);
  EXPECT_TRUE(waitFor([] { return platform::readClipboardText() == "卡带 text"; }));
  ASSERT_EQ(xclipIn("bad \xFF\xFE bytes"), 0);
  EXPECT_TRUE(waitFor([] { return platform::readClipboardText() == std::string(); }))
      << "text that is not UTF-8 reads as present and empty";
}

// The box comes up before any window exists, in a process of its own, as at a failed start. It is
// GTK's (zenity), which draws the Chinese text; Enter presses its one button.
TEST(GuiErrorMessage, ShowsAModalBoxTitledVelbraUntilClosed) {
  Child box(VELBRA_INSTANCE_PROBE, {"--error-box", "无法启动：找不到用户数据目录。"});
  std::string window;
  ASSERT_TRUE(waitFor([&] { return !(window = windowTitled("Velbra")).empty(); },
                      std::chrono::seconds(120)));
  EXPECT_FALSE(box.waitExit(std::chrono::milliseconds(0)).has_value()) << "the box is modal";
  // Return once the box is the active window; pressed again only while the box is still there
  // (one that came before the box could take keys).
  std::optional<int> code;
  EXPECT_TRUE(waitFor(
      [&] {
        if (activate(window)) xdotool({"key", "Return"});
        code = box.waitExit(std::chrono::seconds(5));
        return code.has_value();
      },
      std::chrono::seconds(120)));
  EXPECT_EQ(code, 0);
}

// A main window and a library dialog with a drop target; xdotool drives the pointer from a second
// thread while the UI thread runs the drag.
class GuiDrag : public ::testing::Test {
 protected:
  GuiDrag()
      : main_(loop_, {"main", 400, 300, ui::ThemeName::Dark, 0, true}),
        dialog_(loop_, {"library", 300, 200, ui::ThemeName::Dark, 0, false}) {
    loop_.setEventHandler([](const ui::WindowEvent& event) {
      if (!platform::routeFileDrop(event)) ui::dispatchWindowEvent(event);
    });
    main_.show();
    dialog_.show();
    SDL_SetWindowPosition(SDL_GetWindowFromID(main_.id()), 50, 50);
    SDL_SetWindowPosition(SDL_GetWindowFromID(dialog_.id()), 700, 100);
    EXPECT_TRUE(velbra::uitest::pumpUntil(loop_, [this] {
      return velbra::uitest::viewable(main_.id()) && velbra::uitest::viewable(dialog_.id());
    }));
    platform::setDragSessionHost(
        {&loop_,
         main_.id(),
         [this](const std::vector<std::string>& paths) { mainDrops_ = paths; },
         {}});
  }
  ~GuiDrag() override { platform::setDragSessionHost({}); }

  // Screen centre of a window.
  std::pair<int, int> centre(const ui::HostWindow& window) {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(SDL_GetWindowFromID(window.id()), &x, &y);
    SDL_GetWindowSize(SDL_GetWindowFromID(window.id()), &w, &h);
    return {x + w / 2, y + h / 2};
  }
  void pressAt(std::pair<int, int> point) {
    movePointer(point.first, point.second);
    xdotool({"mousedown", "1"});
    // SDL learns of pointer changes from X events: pump them while waiting.
    ASSERT_TRUE(waitFor([this] {
      loop_.step(std::chrono::milliseconds(10));
      int x, y;
      return (SDL_GetGlobalMouseState(&x, &y) & SDL_BUTTON_LMASK) != 0;
    }));
  }

  ui::EventLoop loop_;
  ui::HostWindow main_;
  ui::HostWindow dialog_;
  std::vector<std::string> mainDrops_;
  std::atomic<int> asked_{0};
  std::vector<std::string> calls_;
};

TEST_F(GuiDrag, ReleaseOverTheTargetDropsTheDragId) {
  platform::FileDropTarget target(
      dialog_.id(),
      [this](platform::DropKind kind, int, int) {
        ++asked_;
        return kind == platform::DropKind::DiskEntries;
      },
      [this](platform::DropKind kind, int, int, const std::vector<std::string>& paths,
             std::uint64_t id) {
        calls_.push_back("drop " + std::to_string(static_cast<int>(kind)) + " " +
                         std::to_string(paths.size()) + " " + std::to_string(id));
      },
      [this] { calls_.push_back("leave"); });
  pressAt(centre(main_));
  const auto over = centre(dialog_);
  std::thread pointer([&] {
    movePointer(over.first, over.second);
    waitFor([&] { return asked_ > 0; });
    xdotool({"mouseup", "1"});
  });
  platform::dragDiskEntries({{"DOCS/README.TXT", false, {1, 2, 3}}, {"DOCS", true, {}}}, 42);
  pointer.join();
  EXPECT_GT(asked_, 0);
  EXPECT_EQ(calls_, (std::vector<std::string>{"drop 1 0 42", "leave"}));
  EXPECT_TRUE(mainDrops_.empty());
}

TEST_F(GuiDrag, FilesReleasedOverTheMainWindowAreDroppedThere) {
  pressAt(centre(main_));
  std::thread pointer([&] {
    const auto point = centre(main_);
    movePointer(point.first + 20, point.second + 10);
    xdotool({"mouseup", "1"});
  });
  platform::dragFiles({"/media/library/a.dsk"}, 7);
  pointer.join();
  EXPECT_EQ(mainDrops_, (std::vector<std::string>{"/media/library/a.dsk"}));
}

TEST_F(GuiDrag, EscapeCancelsWithOnlyALeave) {
  platform::FileDropTarget target(
      dialog_.id(),
      [this](platform::DropKind, int, int) {
        ++asked_;
        return true;
      },
      [this](platform::DropKind, int, int, const std::vector<std::string>&, std::uint64_t) {
        calls_.push_back("drop");
      },
      [this] { calls_.push_back("leave"); });
  pressAt(centre(dialog_));
  std::thread pointer([&] {
    waitFor([&] { return asked_ > 0; });
    xdotool({"key", "Escape"});
  });
  platform::dragDiskEntries({{"A.TXT", false, {}}}, 3);
  pointer.join();
  xdotool({"mouseup", "1"});
  EXPECT_EQ(calls_, (std::vector<std::string>{"leave"}));
}

// Another program's window that takes X drops and copies the files it is given into `into`, as
// a file manager does; it stands below the main window.
class OtherProgram {
 public:
  explicit OtherProgram(const fs::path& into, bool refuse = false)
      : child_(VELBRA_XDND_TARGET,
               refuse ? std::vector<std::string>{into.string(), "300", "450", "--refuse"}
                      : std::vector<std::string>{into.string(), "300", "450"}) {
    if (!child_.waitForOutput(" .\n")) return;
    std::istringstream ready(child_.output().substr(child_.output().find("ready")));
    std::string word;
    ready >> word >> x_ >> y_;
    x_ += 150;
    y_ += 100;
  }
  std::pair<int, int> centre() const { return {x_, y_}; }
  bool said(const std::string& line) { return child_.waitForOutput(line + "\n"); }
  const std::string& output() const { return child_.output(); }
  // Waits until the line has been said `times` times.
  bool saidTimes(const std::string& line, int times) {
    return waitFor([&] {
      child_.waitForOutput("\x01", std::chrono::milliseconds(50));  // reads what has come
      return count(line) >= times;
    });
  }
  // How often a line has been said so far.
  int count(const std::string& line) {
    int n = 0;
    for (std::size_t at = child_.output().find(line + "\n"); at != std::string::npos;
         at = child_.output().find(line + "\n", at + 1)) {
      ++n;
    }
    return n;
  }

 private:
  Child child_;
  int x_ = -1, y_ = -1;
};

std::vector<std::uint8_t> bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The drag folders under the temporary folder.
std::vector<fs::path> dragFolders(const fs::path& temporary) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(temporary)) {
    if (entry.path().filename().string().rfind("velbra-drag-", 0) == 0)
      found.push_back(entry.path());
  }
  return found;
}

class GuiDragOut : public GuiDrag {
 protected:
  GuiDragOut() : temporaryEnv_("TMPDIR", temporary_.path().string()) {
    fs::create_directories(received_);
  }

  TempFolder temporary_;
  ScopedEnv temporaryEnv_;
  TempFolder receivedFolder_;
  fs::path received_ = receivedFolder_.path() / "received";
};

// Entries go out as files written to a folder of their own: a folder with what it holds, an
// empty file and names that need escaping in an address. Going back over the program's own
// window leaves the other program, coming back enters it again.
TEST_F(GuiDragOut, EntriesDroppedOnAnotherProgramArriveThereAsFiles) {
  OtherProgram other(received_);
  ASSERT_GE(other.centre().first, 0) << other.output();
  std::vector<std::uint8_t> readme(3000);
  for (std::size_t i = 0; i < readme.size(); ++i) readme[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const std::vector<std::uint8_t> note{'1', '0', '0', '%', ' ', '#', '\n'};
  platform::FileDropTarget target(
      dialog_.id(), [](platform::DropKind, int, int) { return true; },
      [this](platform::DropKind, int, int, const std::vector<std::string>&, std::uint64_t) {
        calls_.push_back("drop");
      },
      [this] { calls_.push_back("leave"); });
  pressAt(centre(dialog_));
  std::thread pointer([&] {
    movePointer(other.centre().first, other.centre().second);
    other.said("position");
    const auto back = centre(main_);
    movePointer(back.first, back.second);
    other.said("leave");
    movePointer(other.centre().first + 5, other.centre().second);
    other.saidTimes("position", 2);
    xdotool({"mouseup", "1"});
  });
  platform::dragDiskEntries({{"DOCS", true, {}},
                             {"DOCS/README.TXT", false, readme},
                             {"EMPTY.BIN", false, {}},
                             {"100% 笔记 #1.TXT", false, note}},
                            9);
  pointer.join();
  ASSERT_TRUE(other.said("finished")) << other.output();
  EXPECT_EQ(other.count("enter"), 2) << other.output();
  EXPECT_NE(other.output().find("copied 3\n"), std::string::npos) << other.output();
  EXPECT_NE(other.output().find("%25%20%E7%AC%94%E8%AE%B0%20%231.TXT\n"), std::string::npos)
      << other.output();
  EXPECT_EQ(bytesOf(received_ / "DOCS" / "README.TXT"), readme);
  EXPECT_TRUE(fs::is_regular_file(received_ / "EMPTY.BIN"));
  EXPECT_EQ(fs::file_size(received_ / "EMPTY.BIN"), 0u);
  EXPECT_EQ(bytesOf(received_ / "100% 笔记 #1.TXT"), note);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "drop"), 0)
      << "the program's own target dropped too";

  // The other program may still be copying: the folder stays until the program ends.
  const auto folders = dragFolders(temporary_.path());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(bytesOf(folders[0] / "DOCS" / "README.TXT"), readme);
  platform::removeDragFolders();
  EXPECT_TRUE(dragFolders(temporary_.path()).empty());
}

// Nothing is dropped where the other program refuses, or when Esc ends the drag over it: it is
// left, and the files written for it go at once.
TEST_F(GuiDragOut, ARefusalOrEscapeLeavesTheOtherProgramAndRemovesTheFiles) {
  {
    OtherProgram refusing(received_, true);
    ASSERT_GE(refusing.centre().first, 0) << refusing.output();
    pressAt(centre(dialog_));
    std::thread pointer([&] {
      movePointer(refusing.centre().first, refusing.centre().second);
      refusing.said("position");
      xdotool({"mouseup", "1"});
    });
    platform::dragDiskEntries({{"A.TXT", false, {1, 2}}}, 4);
    pointer.join();
    EXPECT_TRUE(refusing.said("leave")) << refusing.output();
    EXPECT_EQ(refusing.output().find("uri "), std::string::npos);
  }
  EXPECT_TRUE(dragFolders(temporary_.path()).empty());

  OtherProgram other(received_);
  ASSERT_GE(other.centre().first, 0) << other.output();
  pressAt(centre(dialog_));
  std::thread pointer([&] {
    movePointer(other.centre().first, other.centre().second);
    other.said("position");
    // The other program takes the focus meanwhile (as a window shown or raised then may): Esc
    // still ends the drag.
    xdotool({"search", "--name", "xdnd-target", "windowfocus", "--sync"});
    xdotool({"key", "Escape"});
  });
  platform::dragDiskEntries({{"A.TXT", false, {1, 2}}}, 5);
  pointer.join();
  xdotool({"mouseup", "1"});
  EXPECT_TRUE(other.said("leave")) << other.output();
  EXPECT_EQ(other.output().find("uri "), std::string::npos);
  EXPECT_TRUE(dragFolders(temporary_.path()).empty());
  EXPECT_TRUE(fs::is_empty(received_));
}

// Files of the library folder go out as they lie: their own addresses, no copy.
TEST_F(GuiDragOut, FilesDroppedOnAnotherProgramAreOfferedWhereTheyLie) {
  OtherProgram other(received_);
  ASSERT_GE(other.centre().first, 0) << other.output();
  TempFolder library;
  const fs::path image = library.path() / "盘 1.dsk";
  std::ofstream(image, std::ios::binary) << "disk bytes";
  pressAt(centre(dialog_));
  std::thread pointer([&] {
    movePointer(other.centre().first, other.centre().second);
    other.said("position");
    xdotool({"mouseup", "1"});
  });
  platform::dragFiles({image.string()}, 6);
  pointer.join();
  ASSERT_TRUE(other.said("finished")) << other.output();
  EXPECT_NE(other.output().find("uri " + platform::fileUriList({image.string()}).substr(0, 7)),
            std::string::npos);
  EXPECT_NE(other.output().find("%E7%9B%98%201.dsk\n"), std::string::npos) << other.output();
  EXPECT_EQ(bytesOf(received_ / "盘 1.dsk"), bytesOf(image));
  EXPECT_TRUE(dragFolders(temporary_.path()).empty());
  EXPECT_TRUE(mainDrops_.empty());
}

}  // namespace
