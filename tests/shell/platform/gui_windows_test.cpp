// The shell's windows under a real window manager: the frame (caption drag, resize band, caption
// buttons, minimum size), maximise and full screen, dialogs (placement, modality, closing), the
// docked dialog and dropped files, driven with xdotool and read back through SDL and xwininfo.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui_support.hpp"
#include "linux/child_process.hpp"
#include "lumet/ui/app_frame.hpp"
#include "lumet/ui/button.hpp"
#include "lumet/ui/dialog_frame.hpp"
#include "lumet/ui/event_loop.hpp"
#include "lumet/ui/host_window.hpp"
#include "lumet/ui/label.hpp"
#include "lumet/ui/status_bar.hpp"
#include "lumet/ui/title_bar.hpp"
#include "velbra/shell/platform/dialog_window.hpp"
#include "velbra/shell/platform/main_window_platform.hpp"
#include "velbra/shell/platform/window_dock.hpp"
#include "velbra/shell/platform/window_frame.hpp"

namespace {

namespace platform = velbra::win32::platform;
namespace ui = lumet::ui;
namespace uitest = velbra::uitest;

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ScreenRect& r) {
  return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

ScreenRect sdlRect(ui::WindowId id) {
  ScreenRect r;
  if (SDL_Window* w = SDL_GetWindowFromID(id)) {
    SDL_GetWindowPosition(w, &r.x, &r.y);
    SDL_GetWindowSize(w, &r.width, &r.height);
  }
  return r;
}

std::uint32_t sdlFlags(ui::WindowId id) {
  SDL_Window* w = SDL_GetWindowFromID(id);
  return w ? SDL_GetWindowFlags(w) : 0;
}

// What the X server says of the window, from xwininfo.
ScreenRect xwininfoRect(ui::WindowId id) {
  const auto result = platform::process::runToEnd({"xwininfo", "-id", uitest::xWindowName(id)});
  auto field = [&](const std::string& name) {
    const auto at = result.output.find(name);
    return at == std::string::npos ? -1 : std::atoi(result.output.c_str() + at + name.size());
  };
  return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
          field("Height:")};
}

std::string xprop(ui::WindowId id, const std::string& property) {
  return platform::process::runToEnd({"xprop", "-id", uitest::xWindowName(id), property}).output;
}

ScreenRect usableBounds() {
  SDL_Rect r{};
  SDL_GetDisplayUsableBounds(0, &r);
  return {r.x, r.y, r.w, r.h};
}

// A drag the window manager runs: a press at one screen point, a move in two steps and a
// release at the other, once the X server shows the window as the drag puts it (`held`). The
// manager takes the pointer only once the program, having read the press, has asked it to; on
// a loaded machine the moves had gone by then, so the window did not follow or stopped halfway,
// or the manager took the pointer after the release and the window stuck to it, taking the next
// case's press. The moves are made again until the window is there, and the button comes up
// only then.
bool dragOnScreen(ui::EventLoop& loop, ui::WindowId window, int fromX, int fromY, int toX, int toY,
                  const ScreenRect& held) {
  const auto n = [](int v) { return std::to_string(v); };
  if (!uitest::pumpUntil(loop, uitest::pointerFree) ||
      !uitest::xdotool(loop, {"mousemove", "--sync", n(fromX), n(fromY)}) ||
      !uitest::xdotool(loop, {"mousedown", "1"}))
    return false;
  const auto limit = std::chrono::steady_clock::now() + uitest::kGuiPatience;
  bool there = false;
  while (!there && std::chrono::steady_clock::now() < limit) {
    if (!uitest::xdotool(loop,
                         {"mousemove", "--sync", n((fromX + toX) / 2), n((fromY + toY) / 2)}) ||
        !uitest::xdotool(loop, {"mousemove", "--sync", n(toX), n(toY)}))
      break;
    there = xwininfoRect(window) == held;
  }
  // Let go whatever came of it (a button left down took the next case's clicks), and wait for the
  // manager to end the drag.
  const bool released =
      uitest::xdotool(loop, {"mouseup", "1"}) && uitest::pumpUntil(loop, uitest::pointerFree);
  EXPECT_TRUE(there) << "the drag left the window at " << xwininfoRect(window) << ", not " << held;
  return there && released;
}

// A caption drag: the window follows the pointer from where it is once the X server and the
// program agree on it (a snap the program asked for can still be on its way to the server).
bool dragCaption(ui::EventLoop& loop, ui::WindowId window, int fromX, int fromY, int toX, int toY) {
  ScreenRect held;
  if (!uitest::pumpUntil(loop, [&] {
        held = xwininfoRect(window);
        return held == sdlRect(window);
      }))
    return false;
  held.x += toX - fromX;
  held.y += toY - fromY;
  return dragOnScreen(loop, window, fromX, fromY, toX, toY, held);
}

bool clickOnScreen(ui::EventLoop& loop, int x, int y) {
  return uitest::pumpUntil(loop, uitest::pointerFree) &&
         uitest::xdotool(
             loop, {"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
}

// A main window as the shell builds it: the application frame with its title bar and window
// buttons, a button filling the content, the frame and the platform side.
class GuiWindows : public ::testing::Test {
 protected:
  static constexpr int kLeft = 400, kTop = 200, kWidth = 640, kHeight = 420;

  GuiWindows() : main_(loop_, {"Velbra main", kWidth, kHeight, ui::ThemeName::Dark, 0, true}) {
    auto app = std::make_unique<ui::AppFrame>();
    auto bar = std::make_unique<ui::TitleBar>();
    bar->setTitle("Velbra");
    bar->setWindowButtons(true);
    titleBar_ = bar.get();
    app->setTopBar(std::move(bar), [this](bool active) { titleBar_->setActive(active); });
    auto button = std::make_unique<ui::Button>("开始");
    button->setOnClick([this] { ++contentClicks_; });
    app->setContent(std::move(button));
    app->setStatusBar(std::make_unique<ui::StatusBar>());
    main_.root().setContent(std::move(app));
    main_.root().relayout();

    platform::WindowFrameOptions options;
    options.minWidth = 320;
    options.minHeight = 240;
    options.scale = [this] { return main_.root().scale(); };
    platform::WindowFrameCallbacks callbacks;
    callbacks.hitTest = [this](double x, double y) {
      return static_cast<platform::FrameHit>(titleBar_->hitTestCaption({x, y}));
    };
    callbacks.captionButtonsChanged = [this](platform::FrameHit hovered,
                                             platform::FrameHit pressed) {
      titleBar_->setButtonState(static_cast<int>(hovered), static_cast<int>(pressed));
    };
    callbacks.maximizedChanged = [this](bool on) { titleBar_->setMaximized(on); };
    callbacks.nonClientPointerDown = [this] { ++nonClientPresses_; };
    callbacks.activeChanged = [this](bool on) { titleBar_->setActive(on); };
    frame_ =
        std::make_unique<platform::WindowFrame>(main_, std::move(options), std::move(callbacks));
    platform_ = std::make_unique<platform::MainWindowPlatform>(
        main_.id(), frame_.get(), [this] { ++changes_; },
        [this](std::vector<std::string> paths) { drops_.push_back(std::move(paths)); });
    main_.setEventFilter([this](const ui::WindowEvent& e) {
      using K = ui::WindowEventKind;
      if (platform_->handleDropFiles(e)) return true;
      if (e.kind == K::CloseRequested) {
        ++closeRequests_;
        return true;
      }
      if (dock_ && (e.kind == K::Moved || e.kind == K::Resized || e.kind == K::Minimized ||
                    e.kind == K::Maximized || e.kind == K::Restored))
        dock_->ownerMoved();
      if (dock_ && e.kind == K::Activated && e.active) dock_->raise();
      return frame_->handleMessage(e);
    });
    frame_->attach();
    loop_.setEventHandler(&ui::dispatchWindowEvent);
    platform::placeWindow(main_.id(), kWidth, kHeight, std::pair{kLeft, kTop});
    platform::showPlacedWindow(main_);
    EXPECT_TRUE(uitest::pumpUntil(loop_, [this] {
      return uitest::viewable(main_.id()) &&
             sdlRect(main_.id()) == ScreenRect{kLeft, kTop, kWidth, kHeight} &&
             platform::activeWindow() == main_.id();
    })) << sdlRect(main_.id());
  }

  ~GuiWindows() override {
    dock_.reset();
    uitest::parkPointer(loop_);
  }

  ScreenRect mainRect() const { return sdlRect(main_.id()); }
  bool settlesAt(ui::WindowId id, const ScreenRect& expected) {
    return uitest::pumpUntil(loop_, [&] { return sdlRect(id) == expected; });
  }
  // Screen point of a DIP position in the main window.
  std::pair<int, int> onMain(double x, double y) {
    const ScreenRect r = mainRect();
    const double s = main_.root().scale();
    return {r.x + static_cast<int>(x * s), r.y + static_cast<int>(y * s)};
  }
  std::pair<int, int> captionButton(int index) {  // 1 close, 2 maximise, 3 minimise
    const double width = mainRect().width / main_.root().scale();
    return onMain(width - ui::TitleBar::kWindowButtonWidth * index + 23, 18);
  }

  ui::EventLoop loop_;
  ui::HostWindow main_;
  ui::TitleBar* titleBar_ = nullptr;
  std::unique_ptr<platform::WindowFrame> frame_;
  std::unique_ptr<platform::MainWindowPlatform> platform_;
  std::unique_ptr<platform::WindowDock> dock_;
  int contentClicks_ = 0;
  int nonClientPresses_ = 0;
  int changes_ = 0;
  int closeRequests_ = 0;
  std::vector<std::vector<std::string>> drops_;
};

TEST_F(GuiWindows, TheCaptionDragsTheWindow) {
  const auto [x, y] = onMain(200, 18);
  EXPECT_EQ(frame_->hitAt(200, 18), platform::FrameHit::Caption);
  EXPECT_EQ(main_.frameHit(200, 18), ui::FrameHit::Caption);
  ASSERT_TRUE(dragCaption(loop_, main_.id(), x, y, x + 120, y + 70));
  EXPECT_TRUE(settlesAt(main_.id(), {kLeft + 120, kTop + 70, kWidth, kHeight})) << mainRect();
  EXPECT_EQ(contentClicks_, 0);
  EXPECT_EQ(xwininfoRect(main_.id()), mainRect()) << "the X server agrees";
}

// A caption click the program reads only after its release (a loaded machine): SDL asks the
// window manager for a drag then, which would move the window with the pointer until the next
// click; the program calls it off.
TEST_F(GuiWindows, ACaptionClickReadAfterItsReleaseDragsNothing) {
  const auto [x, y] = onMain(200, 18);
  ASSERT_TRUE(
      uitest::xdotool(loop_, {"mousemove", "--sync", std::to_string(x), std::to_string(y)}));
  const auto click = platform::process::runToEnd({"xdotool", "mousedown", "1", "mouseup", "1"});
  ASSERT_TRUE(click.startError == 0 && click.exitStatus == 0) << click.output;
  ASSERT_TRUE(uitest::pumpUntil(loop_, [&] { return nonClientPresses_ == 1; }));
  // The pointer goes on to the content without the window, and the content gets the click.
  const auto [cx, cy] = onMain(300, 200);
  ASSERT_TRUE(clickOnScreen(loop_, cx, cy));
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return contentClicks_ == 1; }));
  EXPECT_EQ(xwininfoRect(main_.id()), (ScreenRect{kLeft, kTop, kWidth, kHeight}));
}

TEST_F(GuiWindows, TheResizeBandResizesAndTheMinimumSizeHolds) {
  const int band = ui::resizeBandWidth(main_.root().scale());
  ASSERT_GE(band, 2);
  const int cornerX = kLeft + kWidth - 1, cornerY = kTop + kHeight - 1;
  ASSERT_TRUE(dragOnScreen(loop_, main_.id(), cornerX, cornerY, cornerX + 90, cornerY + 50,
                           {kLeft, kTop, kWidth + 90, kHeight + 50}));
  EXPECT_TRUE(settlesAt(main_.id(), {kLeft, kTop, kWidth + 90, kHeight + 50})) << mainRect();

  const int rightX = kLeft + kWidth + 90 - 1;
  ASSERT_TRUE(dragOnScreen(loop_, main_.id(), rightX, kTop + 200, kLeft + 10, kTop + 200,
                           {kLeft, kTop, 320, kHeight + 50}));
  EXPECT_TRUE(settlesAt(main_.id(), {kLeft, kTop, 320, kHeight + 50}))
      << "the width stops at the minimum: " << mainRect();
  EXPECT_EQ(frame_->minimumPixels(), (std::pair{320, 240}));
}

TEST_F(GuiWindows, MaximiseRestoreAndFullScreenGiveTheSameRectangleBack) {
  const ScreenRect normal = mainRect();
  const ScreenRect work = usableBounds();
  auto [mx, my] = captionButton(2);
  ASSERT_TRUE(clickOnScreen(loop_, mx, my));
  ASSERT_TRUE(uitest::pumpUntil(loop_, [&] { return frame_->maximized() && mainRect() == work; }))
      << mainRect();
  // The window manager's state property is its own, written in its own time.
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] {
    return xprop(main_.id(), "_NET_WM_STATE").find("_NET_WM_STATE_MAXIMIZED_HORZ") !=
           std::string::npos;
  })) << xprop(main_.id(), "_NET_WM_STATE");
  EXPECT_EQ(xwininfoRect(main_.id()), work);

  std::tie(mx, my) = captionButton(2);
  ASSERT_TRUE(clickOnScreen(loop_, mx, my));
  ASSERT_TRUE(uitest::pumpUntil(loop_, [&] {
    return !frame_->maximized() && mainRect() == normal;
  })) << mainRect();

  platform_->toggleFullScreen();
  SDL_Rect screen{};
  SDL_GetDisplayBounds(0, &screen);
  EXPECT_TRUE(platform_->fullScreen());
  EXPECT_TRUE(frame_->suspended());
  ASSERT_TRUE(settlesAt(main_.id(), {screen.x, screen.y, screen.w, screen.h})) << mainRect();
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] {
    return xprop(main_.id(), "_NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
  })) << xprop(main_.id(), "_NET_WM_STATE");
  EXPECT_EQ(frame_->hitAt(200, 18), platform::FrameHit::Client) << "nothing drags in full screen";
  platform_->toggleFullScreen();
  EXPECT_FALSE(frame_->suspended());
  EXPECT_TRUE(settlesAt(main_.id(), normal)) << mainRect();
  EXPECT_EQ(changes_, 2) << "one change call per toggle";

  int w = 0, h = 0;
  EXPECT_TRUE(platform::normalWindowSize(main_.id(), w, h));
  EXPECT_EQ((std::pair{w, h}), (std::pair{normal.width, normal.height}));
}

TEST_F(GuiWindows, FullScreenFromMaximisedComesBackMaximised) {
  const ScreenRect normal = mainRect();
  SDL_MaximizeWindow(SDL_GetWindowFromID(main_.id()));
  ASSERT_TRUE(uitest::pumpUntil(
      loop_, [&] { return frame_->maximized() && mainRect() == usableBounds(); }));
  int x = 0, y = 0;
  EXPECT_FALSE(platform::windowPosition(main_.id(), x, y)) << "no position while maximised";
  platform_->toggleFullScreen();
  ASSERT_TRUE(uitest::pumpUntil(
      loop_, [&] { return (sdlFlags(main_.id()) & SDL_WINDOW_FULLSCREEN) != 0; }));
  platform_->toggleFullScreen();
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] {
    return frame_->maximized() && mainRect() == usableBounds() &&
           !(sdlFlags(main_.id()) & SDL_WINDOW_FULLSCREEN);
  })) << mainRect();
  int w = 0, h = 0;
  EXPECT_TRUE(platform::normalWindowSize(main_.id(), w, h));
  EXPECT_EQ((std::pair{w, h}), (std::pair{normal.width, normal.height}))
      << "the normal size outlives both";
}

TEST_F(GuiWindows, ACaptionButtonCommitsOnlyWhenReleasedOverIt) {
  const auto [cx, cy] = captionButton(1);
  ASSERT_TRUE(
      uitest::xdotool(loop_, {"mousemove", "--sync", std::to_string(cx), std::to_string(cy)}));
  // Each step waits for the state it causes: on a loaded machine the server's events can come
  // after xdotool has ended.
  ASSERT_TRUE(uitest::xdotool(loop_, {"mousedown", "1"}));
  EXPECT_TRUE(uitest::pumpUntil(
      loop_, [&] { return frame_->pressedButton() == platform::FrameHit::Close; }));
  ASSERT_TRUE(uitest::xdotool(
      loop_, {"mousemove", "--sync", std::to_string(cx - 200), std::to_string(cy + 100)}));
  EXPECT_TRUE(uitest::pumpUntil(
      loop_, [&] { return frame_->hoveredButton() == platform::FrameHit::Client; }));
  ASSERT_TRUE(uitest::xdotool(loop_, {"mouseup", "1"}));
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] {
    return frame_->pressedButton() == platform::FrameHit::Client;
  })) << "back to its normal look";
  // A commit would have posted its close request while the release was handled.
  ASSERT_TRUE(uitest::handledSoFar(loop_));
  EXPECT_EQ(closeRequests_, 0);
  EXPECT_EQ(contentClicks_, 0);

  ASSERT_TRUE(clickOnScreen(loop_, cx, cy));
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return closeRequests_ == 1; }));
}

TEST_F(GuiWindows, AlwaysOnTopIsTheWindowManagersAboveState) {
  EXPECT_FALSE(platform_->isAlwaysOnTop());
  platform_->toggleAlwaysOnTop();
  EXPECT_TRUE(platform_->isAlwaysOnTop());
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] {
    return xprop(main_.id(), "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE") != std::string::npos;
  }));
  platform_->toggleAlwaysOnTop();
  EXPECT_FALSE(platform_->isAlwaysOnTop());
  EXPECT_EQ(changes_, 2);
}

// Files dropped from another program arrive as SDL's drop events: no drag source can run in the
// test's X server, so the events are pushed as SDL's own XDND handling would.
TEST_F(GuiWindows, DroppedFilesReachTheHandlerInTheirOrder) {
  auto push = [&](SDL_EventType type, const char* file) {
    SDL_Event e{};
    e.type = type;
    e.drop.windowID = main_.id();
    e.drop.file = file ? SDL_strdup(file) : nullptr;
    e.drop.timestamp = SDL_GetTicks();
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  };
  push(SDL_DROPBEGIN, nullptr);
  for (const char* f : {"/home/user/游戏/a.nes", "/home/user/b.nes", "/tmp/c d.dsk"})
    push(SDL_DROPFILE, f);
  push(SDL_DROPCOMPLETE, nullptr);
  ASSERT_TRUE(uitest::pumpUntil(loop_, [&] { return !drops_.empty(); }));
  ASSERT_EQ(drops_.size(), 1u) << "one call per drop";
  EXPECT_EQ(drops_[0], (std::vector<std::string>{"/home/user/游戏/a.nes", "/home/user/b.nes",
                                                 "/tmp/c d.dsk"}));
}

std::unique_ptr<ui::DialogFrame> dialogFrame(const std::string& title, const std::string& text) {
  auto frame = std::make_unique<ui::DialogFrame>();
  frame->setTitle(title);
  frame->setBody(std::make_unique<ui::Label>(text));
  frame->setButtons({{"ok", "确定", lumet::ui::ButtonVariant::Accent, std::nullopt, true},
                     {"cancel", "取消", lumet::ui::ButtonVariant::Standard, std::nullopt, false}});
  return frame;
}

TEST_F(GuiWindows, AModalDialogIsCentredOnItsOwnerAndClosesWithEscapeAndItsCloseButton) {
  int closes = 0;
  platform::DialogWindowOptions options;
  options.owner = main_.id();
  options.title = "对话框";
  options.width = 380;
  options.minWidth = 280;
  options.onClose = [&] { ++closes; };
  auto dialog = std::make_unique<platform::DialogWindow>(
      loop_, options, dialogFrame("删除", "确定要删除这个文件吗？"));
  dialog->show();
  const ui::WindowId id = dialog->hwnd();
  ASSERT_TRUE(uitest::pumpUntil(loop_, [&] { return uitest::viewable(id); }));
  const ScreenRect owner = mainRect();
  ScreenRect r;
  ASSERT_TRUE(uitest::pumpUntil(loop_,
                                [&] {
                                  r = sdlRect(id);
                                  return r.width == 380 && r.x == owner.x + owner.width / 2 - 190 &&
                                         r.y == owner.y + owner.height / 2 - r.height / 2;
                                }))
      << r << " on " << owner;
  EXPECT_GT(r.height, 36 + 38) << "caption, body and buttons";
  const std::string transientFor = xprop(id, "WM_TRANSIENT_FOR");
  const auto hex = transientFor.find("0x");
  ASSERT_NE(hex, std::string::npos) << transientFor;
  EXPECT_EQ(std::stoul(transientFor.substr(hex), nullptr, 16),
            std::stoul(uitest::xWindowName(main_.id())));
  EXPECT_TRUE(dialog->ownerDisabled());
  EXPECT_FALSE(main_.enabled());
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return platform::activeWindow() == id; }))
      << "shown with the focus";

  // A click on the owner reaches nothing there and brings the dialog back to the front.
  const auto [bx, by] = onMain(40, 200);
  ASSERT_TRUE(clickOnScreen(loop_, bx, by));
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return platform::activeWindow() == id; }));
  EXPECT_EQ(contentClicks_, 0);

  ASSERT_TRUE(uitest::xdotool(loop_, {"key", "--window", uitest::xWindowName(id), "Escape"}));
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return closes == 1; }));

  const ui::Rect close = dialog->frame().controls().front()->bounds();
  ASSERT_TRUE(uitest::pointAt(loop_, dialog->hostWindow(),
                              {close.x + close.width / 2, close.y + close.height / 2}, true));
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return closes == 2; }));
  EXPECT_TRUE(uitest::viewable(id)) << "closing is the owner's decision";

  dialog.reset();
  EXPECT_TRUE(main_.enabled());
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return platform::activeWindow() == main_.id(); }))
      << "the focus goes back to the owner";
  ASSERT_TRUE(clickOnScreen(loop_, bx, by));
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return contentClicks_ == 1; }));
}

// A dialog another client destroys is gone for the user at once: its owner takes input from
// the moment the program reads of it, not only once the close has run on a later turn, and a
// second dialog over the same owner still holds it until that one goes too.
TEST_F(GuiWindows, ADialogDestroyedFromOutsideFreesItsOwnerAtOnce) {
  int closes[2] = {0, 0};
  std::unique_ptr<platform::DialogWindow> dialogs[2];
  for (int i = 0; i < 2; ++i) {
    platform::DialogWindowOptions options;
    options.owner = main_.id();
    options.title = "对话框 " + std::to_string(i);
    options.width = 300;
    options.onClose = [&closes, i] { ++closes[i]; };
    dialogs[i] =
        std::make_unique<platform::DialogWindow>(loop_, options, dialogFrame("删除", "确定？"));
    dialogs[i]->show();
    const ui::WindowId id = dialogs[i]->hwnd();
    ASSERT_TRUE(uitest::pumpUntil(loop_, [&] { return uitest::viewable(id); }));
  }
  ASSERT_FALSE(main_.enabled());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(uitest::xdotool(loop_, {"windowclose", uitest::xWindowName(dialogs[i]->hwnd())}));
    ASSERT_TRUE(uitest::pumpUntil(loop_, [&] { return closes[i] == 1; }));
    // The close itself is still to come: the dialog object lives on.
    EXPECT_EQ(main_.enabled(), i == 1) << "held by the other dialog, or freed at once";
    EXPECT_FALSE(dialogs[i]->ownerDisabled());
    dialogs[i].reset();
    EXPECT_EQ(main_.enabled(), i == 1) << "the owner let go of twice";
  }
}

TEST_F(GuiWindows, AClaimedKeyNeverReachesTheDialog) {
  std::vector<std::string> claimed;
  platform::DialogWindowOptions options;
  options.owner = main_.id();
  options.width = 300;
  options.onKeyCode = [&](const std::string& code) {
    claimed.push_back(code);
    return code == "KeyA";
  };
  auto dialog = std::make_unique<platform::DialogWindow>(loop_, options, dialogFrame("键", "按键"));
  int escapes = 0;
  dialog->frame().setOnClose([&](ui::DialogCloseReason) { ++escapes; });
  dialog->show();
  ASSERT_TRUE(uitest::pumpUntil(loop_, [&] { return platform::activeWindow() == dialog->hwnd(); }));
  ASSERT_TRUE(uitest::xdotool(loop_, {"key", "a", "Escape"}));
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return escapes == 1; }))
      << "an unclaimed key reaches the frame";
  EXPECT_EQ(claimed, (std::vector<std::string>{"KeyA", "Escape"}));
}

TEST_F(GuiWindows, TwoModalDialogsHoldTheOwnerUntilBothAreGoneWhicheverClosesFirst) {
  // A dialog opened from another (the ROM versions from the machines list) over one owner.
  for (const bool newerFirst : {true, false}) {
    SCOPED_TRACE(newerFirst ? "the newer closes first" : "the older closes first");
    platform::DialogWindowOptions options;
    options.owner = main_.id();
    options.width = 300;
    auto older =
        std::make_unique<platform::DialogWindow>(loop_, options, dialogFrame("机型", "列表"));
    older->show();
    ASSERT_TRUE(
        uitest::pumpUntil(loop_, [&] { return platform::activeWindow() == older->hwnd(); }));
    auto newer =
        std::make_unique<platform::DialogWindow>(loop_, options, dialogFrame("版本", "选择"));
    newer->show();
    ASSERT_TRUE(
        uitest::pumpUntil(loop_, [&] { return platform::activeWindow() == newer->hwnd(); }));
    auto& first = newerFirst ? newer : older;
    auto& second = newerFirst ? older : newer;
    const ui::WindowId remaining = second->hwnd();
    first.reset();
    EXPECT_FALSE(main_.enabled()) << "the other dialog still holds the owner";
    if (newerFirst) {
      EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return platform::activeWindow() == remaining; }))
          << "the focus goes on to the dialog that holds the owner";
    }
    second.reset();
    EXPECT_TRUE(main_.enabled());
    EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return platform::activeWindow() == main_.id(); }));
  }
}

TEST_F(GuiWindows, EscapeStillClosesADialogWhoseFocusedControlWentAway) {
  platform::DialogWindowOptions options;
  options.owner = main_.id();
  options.width = 300;
  int closes = 0;
  options.onClose = [&] { ++closes; };
  auto frame = std::make_unique<ui::DialogFrame>();
  frame->setTitle("插件");
  auto button = std::make_unique<ui::Button>("停用");
  ui::Button* pressed = button.get();
  frame->setBody(std::move(button));
  auto dialog = std::make_unique<platform::DialogWindow>(loop_, options, std::move(frame));
  dialog->show();
  ASSERT_TRUE(uitest::pumpUntil(loop_, [&] { return platform::activeWindow() == dialog->hwnd(); }));
  // The control the user pressed is rebuilt away (a page rebuilt from its model's answer).
  dialog->hostWindow().root().setFocus(pressed, 1);
  dialog->frame().setBody(std::make_unique<ui::Label>("已停用"));
  ASSERT_EQ(dialog->hostWindow().root().focusedWidget(), nullptr);
  ASSERT_TRUE(
      uitest::xdotool(loop_, {"key", "--window", uitest::xWindowName(dialog->hwnd()), "Escape"}));
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return closes == 1; }));
}

TEST_F(GuiWindows, RightDoubleClicksAndMiddleClicksAreOfferedAsGestures) {
  std::vector<std::string> gestures;
  platform::DialogWindowOptions options;
  options.owner = main_.id();
  options.width = 300;
  options.onMouseGesture = [&](const std::string& g) {
    gestures.push_back(g);
    return true;
  };
  auto dialog =
      std::make_unique<platform::DialogWindow>(loop_, options, dialogFrame("手势", "鼠标"));
  // The right presses as the dialog reads them, with the loop's times it judges a double by.
  std::vector<std::uint32_t> rightPresses;
  dialog->setMessageHook([&](const ui::WindowEvent& e) {
    if (e.kind == ui::WindowEventKind::MouseDown && e.button == 2) rightPresses.push_back(e.time);
    return false;
  });
  dialog->show();
  ASSERT_TRUE(uitest::pumpUntil(loop_, [&] { return platform::activeWindow() == dialog->hwnd(); }));
  ASSERT_TRUE(uitest::pointAt(loop_, dialog->hostWindow(), {150, 60}, false));
  // X numbers the right button 3 and the middle one 2.
  ASSERT_TRUE(uitest::xdotool(loop_, {"click", "--repeat", "2", "--delay", "100", "3"}));
  ASSERT_TRUE(uitest::xdotool(loop_, {"click", "2"}));
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return gestures.size() == 2; }));
  EXPECT_EQ(gestures, (std::vector<std::string>{"RightDoubleClick", "MiddleClick"}));
  // Two more right presses, the second read 600 ms after the first by the loop's own clock (a
  // pause between the two xdotool calls says nothing of when a loaded program reads them).
  ASSERT_EQ(rightPresses.size(), 2u);
  ASSERT_TRUE(uitest::xdotool(loop_, {"click", "3"}));
  ASSERT_TRUE(uitest::pumpUntil(loop_, [&] { return rightPresses.size() == 3; }));
  ASSERT_TRUE(uitest::pumpUntil(loop_, [&] { return SDL_GetTicks() - rightPresses[2] >= 600; }));
  ASSERT_TRUE(uitest::xdotool(loop_, {"click", "3"}));
  ASSERT_TRUE(uitest::pumpUntil(loop_, [&] { return rightPresses.size() == 4; }));
  ASSERT_GE(rightPresses[3] - rightPresses[2], 600u);
  EXPECT_EQ(gestures.size(), 2u) << "two right presses 600 ms apart are no double click";
}

// A body that needs more width once its rows come, as the plug-in list does when the core sends
// it after the dialog has shown.
class WideningBody final : public ui::Widget {
 public:
  ui::Size measure(const ui::Size&) override { return {width_, 40}; }
  ui::Size minimumSize() override { return {width_, 40}; }
  void widen(double width) {
    width_ = width;
    requestLayout();
  }

 private:
  double width_ = 200;
};

class GuiWindowsMinimum : public GuiWindows {
 protected:
  void SetUp() override {
    platform::DialogWindowOptions options;
    options.owner = main_.id();
    options.width = 300;
    options.height = 200;
    options.minWidthFromContent = true;
    auto frame = std::make_unique<ui::DialogFrame>();
    frame->setTitle("插件");
    auto body = std::make_unique<WideningBody>();
    body_ = body.get();
    frame->setBody(std::move(body));
    dialog_ = std::make_unique<platform::DialogWindow>(loop_, options, std::move(frame));
    dialog_->show();
    ASSERT_TRUE(uitest::pumpUntil(loop_, [&] {
      return uitest::viewable(id()) && platform::activeWindow() == id() &&
             sdlRect(id()).width == 300;
    })) << sdlRect(id());
  }
  ui::WindowId id() const { return dialog_->hwnd(); }
  int minimumPixels() const {
    const double s = dialog_->hostWindow().root().scale();
    return static_cast<int>(std::ceil(dialog_->minimumSize().first * s - 1e-6));
  }
  // What the window manager was told: "program specified minimum size: W by H".
  int hintedMinimumWidth() const {
    const std::string hints = xprop(id(), "WM_NORMAL_HINTS");
    const std::string label = "minimum size: ";
    const auto at = hints.find(label);
    return at == std::string::npos ? -1 : std::atoi(hints.c_str() + at + label.size());
  }

  WideningBody* body_ = nullptr;
  std::unique_ptr<platform::DialogWindow> dialog_;
};

TEST_F(GuiWindowsMinimum, ContentThatNeedsMoreRoomAfterTheDialogShowsWidensIt) {
  body_->widen(520);  // no window event follows: the layout it asks for is all there is
  const int wanted = minimumPixels();
  ASSERT_GT(wanted, 300);
  EXPECT_TRUE(uitest::pumpUntil(loop_,
                                [&] {
                                  return sdlRect(id()).width == wanted &&
                                         xwininfoRect(id()).width == wanted &&
                                         hintedMinimumWidth() == wanted;
                                }))
      << sdlRect(id()) << ", the X server " << xwininfoRect(id()) << ", hinted "
      << hintedMinimumWidth();

  // Less room needed: the window keeps its width, the user may make it narrower.
  body_->widen(100);
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return hintedMinimumWidth() == minimumPixels(); }))
      << hintedMinimumWidth();
  EXPECT_EQ(sdlRect(id()).width, wanted);
}

TEST_F(GuiWindowsMinimum, ANewMinimumKeepsASizeTheProgramHasNotHeardOfYet) {
  // The window is made wider from outside (the user, a test's xdotool); the program has not read
  // the server's events yet when an event from before that is handled with a new minimum.
  const ScreenRect before = sdlRect(id());
  const auto resized = platform::process::runToEnd(
      {"xdotool", "windowsize", uitest::xWindowName(id()), "600", std::to_string(before.height)});
  ASSERT_TRUE(resized.startError == 0 && resized.exitStatus == 0) << resized.output;
  // Waited for without the loop: SDL must not read the server's news of it yet.
  const auto limit = std::chrono::steady_clock::now() + uitest::kGuiPatience;
  while (xwininfoRect(id()).width != 600) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << xwininfoRect(id());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(sdlRect(id()).width, 300) << "SDL has not heard of it";
  body_->widen(260);
  ui::WindowEvent exposed;
  exposed.kind = ui::WindowEventKind::Exposed;
  exposed.window = id();
  ui::dispatchWindowEvent(exposed);
  EXPECT_TRUE(uitest::pumpUntil(loop_,
                                [&] {
                                  return sdlRect(id()).width == 600 &&
                                         hintedMinimumWidth() == minimumPixels() &&
                                         xwininfoRect(id()) == sdlRect(id());
                                }))
      << sdlRect(id()) << ", the X server " << xwininfoRect(id()) << ", hinted "
      << hintedMinimumWidth();
}

class GuiDock : public GuiWindows {
 protected:
  void SetUp() override {
    platform::DialogWindowOptions options;
    options.owner = main_.id();
    options.title = "媒体库";
    options.width = 300;
    options.height = 300;
    options.independent = true;
    library_ =
        std::make_unique<platform::DialogWindow>(loop_, options, dialogFrame("媒体库", "文件"));
    dock_ = std::make_unique<platform::WindowDock>(loop_, main_.id(), library_->hwnd(), [this] {
      return library_->hostWindow().root().scale();
    });
    library_->setMessageHook([this](const ui::WindowEvent& e) { return dock_->handleMessage(e); });
    library_->setWidthRequestHandler([this](int w) { return dock_->requestWidth(w); });
    attached_ = dock_->attach(true);
    library_->show();
    ASSERT_TRUE(uitest::pumpUntil(loop_, [&] { return uitest::viewable(library_->hwnd()); }));
  }
  void TearDown() override {
    library_->setMessageHook({});
    dock_.reset();
    library_.reset();
  }
  ScreenRect libraryRect() const { return sdlRect(library_->hwnd()); }
  ScreenRect flushLeftOfMain() const {
    const ScreenRect m = mainRect();
    return {m.x - 300, m.y, 300, m.height};
  }
  // Drags the library by its caption.
  bool dragLibraryBy(int dx, int dy) {
    const ScreenRect r = libraryRect();
    return dragCaption(loop_, library_->hwnd(), r.x + 100, r.y + 18, r.x + 100 + dx, r.y + 18 + dy);
  }

  std::unique_ptr<platform::DialogWindow> library_;
  bool attached_ = false;
};

TEST_F(GuiDock, TheLibrarySitsFlushLeftOfTheMainWindowAndFollowsIt) {
  EXPECT_TRUE(attached_);
  EXPECT_TRUE(settlesAt(library_->hwnd(), flushLeftOfMain())) << libraryRect();
  const auto [x, y] = onMain(200, 18);
  ASSERT_TRUE(dragCaption(loop_, main_.id(), x, y, x + 150, y + 60));
  ASSERT_TRUE(settlesAt(main_.id(), {kLeft + 150, kTop + 60, kWidth, kHeight})) << mainRect();
  EXPECT_TRUE(settlesAt(library_->hwnd(), {kLeft + 150 - 300, kTop + 60, 300, kHeight}))
      << libraryRect();
  const int bottom = kTop + 60 + kHeight - 1;
  ASSERT_TRUE(dragOnScreen(loop_, main_.id(), kLeft + 150 + 300, bottom, kLeft + 150 + 300,
                           bottom + 80, {kLeft + 150, kTop + 60, kWidth, kHeight + 80}));
  ASSERT_TRUE(settlesAt(main_.id(), {kLeft + 150, kTop + 60, kWidth, kHeight + 80})) << mainRect();
  EXPECT_TRUE(settlesAt(library_->hwnd(), {kLeft + 150 - 300, kTop + 60, 300, kHeight + 80}))
      << "and takes its height: " << libraryRect();
}

TEST_F(GuiDock, ReleasedWithinSixteenPixelsItSnapsBackElsewhereItStays) {
  ASSERT_TRUE(settlesAt(library_->hwnd(), flushLeftOfMain()));
  ASSERT_TRUE(dragLibraryBy(-10, 12));
  EXPECT_TRUE(settlesAt(library_->hwnd(), flushLeftOfMain())) << "snapped: " << libraryRect();
  EXPECT_TRUE(dock_->attached());

  ASSERT_TRUE(dragLibraryBy(-150, 40));
  const ScreenRect away{kLeft - 300 - 150, kTop + 40, 300, kHeight};
  EXPECT_TRUE(settlesAt(library_->hwnd(), away)) << libraryRect();
  // The dock judges a drag once it sees the button up (it polls, as the window manager holds the
  // pointer), which can be after the window has settled.
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return !dock_->attached(); }));
  const auto [x, y] = onMain(200, 18);
  ASSERT_TRUE(dragCaption(loop_, main_.id(), x, y, x + 50, y));
  ASSERT_TRUE(settlesAt(main_.id(), {kLeft + 50, kTop, kWidth, kHeight})) << mainRect();
  // The dock follows its owner while it handles the owner's move: that has happened by now.
  ASSERT_TRUE(uitest::handledSoFar(loop_));
  EXPECT_EQ(libraryRect(), away) << "a detached dialog does not follow";

  // Back to 14 pixels short of the main window's left edge (and 10 lower): it snaps and docks.
  const ScreenRect m = mainRect();
  const ScreenRect r = libraryRect();
  ASSERT_TRUE(dragLibraryBy(m.x - 14 - (r.x + r.width), m.y + 10 - r.y));
  EXPECT_TRUE(settlesAt(library_->hwnd(), flushLeftOfMain())) << libraryRect();
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return dock_->attached(); }));
}

TEST_F(GuiDock, AWidthRequestKeepsThePairsCentre) {
  ASSERT_TRUE(settlesAt(library_->hwnd(), flushLeftOfMain()));
  const ScreenRect m = mainRect();
  const int centre = (m.x - 300 + m.x + m.width) / 2;
  ASSERT_TRUE(library_->resizeWidthBy(100));
  const int total = m.width + 400;
  EXPECT_TRUE(settlesAt(library_->hwnd(), {centre - total / 2, m.y, 400, m.height}))
      << libraryRect();
  EXPECT_TRUE(settlesAt(main_.id(), {centre - total / 2 + 400, m.y, m.width, m.height}))
      << mainRect();
}

// The frame of the main window and a dialog, in both themes, as the X server shows them.
TEST_F(GuiWindows, FramesLookAsTheirGoldens) {
  uitest::parkPointer(loop_);
  for (ui::ThemeName theme : {ui::ThemeName::Dark, ui::ThemeName::Light}) {
    const std::string suffix = theme == ui::ThemeName::Light ? "-light" : "-dark";
    main_.root().setTheme(theme);
    // The title bar dims while another window has the focus; the window manager hands it back
    // from the closed dialog in its own time.
    ASSERT_TRUE(uitest::pumpUntil(loop_, [&] { return platform::activeWindow() == main_.id(); }));
    ASSERT_TRUE(uitest::repainted(loop_, main_));
    uitest::expectMatchesGolden(uitest::screenshot(main_.id()), "main-window" + suffix + ".png");

    platform::DialogWindowOptions options;
    options.owner = main_.id();
    options.width = 380;
    options.minWidth = 280;
    options.theme = theme;
    platform::DialogWindow dialog(
        loop_, options, dialogFrame("删除文件", "确定要删除“游戏.nes”吗？此操作无法撤销。"));
    dialog.show();
    ASSERT_TRUE(uitest::pumpUntil(loop_, [&] { return uitest::viewable(dialog.hwnd()); }));
    ASSERT_TRUE(uitest::pumpUntil(loop_, [&] {
      return sdlRect(dialog.hwnd()).width == 380 && platform::activeWindow() == dialog.hwnd();
    }));
    ASSERT_TRUE(uitest::repainted(loop_, dialog.hostWindow()));
    uitest::expectMatchesGolden(uitest::screenshot(dialog.hwnd()), "dialog" + suffix + ".png");
  }
}

}  // namespace
