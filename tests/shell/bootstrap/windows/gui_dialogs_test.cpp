// Questions, messages and the named dialogs under a real window manager, answered with xdotool
// while the nested loop runs.
#include <gtest/gtest.h>

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui_support.hpp"
#include "lumet/ui/button.hpp"
#include "lumet/ui/dialog_frame.hpp"
#include "lumet/ui/event_loop.hpp"
#include "lumet/ui/host_window.hpp"
#include "lumet/ui/label.hpp"
#include "velbra/shell/bootstrap/dialog_confirmation.hpp"
#include "velbra/shell/bootstrap/dialog_host.hpp"
#include "velbra/shell/platform/dialog_window.hpp"
#include "velbra/shell/platform/main_window_platform.hpp"

extern char** environ;

namespace {

namespace bootstrap = velbra::win32::bootstrap;
namespace platform = velbra::win32::platform;
namespace ui = lumet::ui;
namespace uitest = velbra::uitest;

// Starts xdotool without waiting: the UI thread is inside a nested loop meanwhile.
void xdotoolInBackground(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
}

// Waits for every xdotool started: no input of one test may reach the next.
void reapChildren() {
  while (waitpid(-1, nullptr, 0) > 0) {
  }
}

ui::DialogFrame* frameOf(ui::WindowId id) {
  ui::HostWindow* host = ui::HostWindow::find(id);
  return host ? dynamic_cast<ui::DialogFrame*>(host->root().content()) : nullptr;
}

// Screen centre of a widget of a window.
std::pair<int, int> screenCentre(ui::WindowId id, const ui::Rect& bounds) {
  int x = 0, y = 0;
  SDL_GetWindowPosition(SDL_GetWindowFromID(id), &x, &y);
  const double s = ui::HostWindow::find(id)->root().scale();
  return {x + static_cast<int>((bounds.x + bounds.width / 2) * s),
          y + static_cast<int>((bounds.y + bounds.height / 2) * s)};
}

class GuiQuestions : public ::testing::Test {
 protected:
  GuiQuestions()
      : main_(loop_, {"Velbra main", 640, 420, ui::ThemeName::Dark, 0, true}),
        confirmation_(loop_, [this] { return main_.id(); }) {
    loop_.setEventHandler(&ui::dispatchWindowEvent);
    platform::placeWindow(main_.id(), 640, 420, std::pair{300, 200});
    platform::showPlacedWindow(main_);
    EXPECT_TRUE(uitest::pumpUntil(loop_, [this] {
      int x = 0, y = 0;
      SDL_GetWindowPosition(SDL_GetWindowFromID(main_.id()), &x, &y);
      return uitest::viewable(main_.id()) && platform::activeWindow() == main_.id() && x == 300 &&
             y == 200;
    }));
    confirmation_.setShownHook([this](ui::WindowId id) { whenShown(id); });
  }
  ~GuiQuestions() override { reapChildren(); }

  // Once the question's window is shown and has the keyboard, `act` runs on the UI thread.
  void whenShown(ui::WindowId id) {
    shown_.push_back(id);
    if (actions_.empty()) return;
    auto act = actions_.front();
    actions_.erase(actions_.begin());
    poll(id, act);
  }
  void poll(ui::WindowId id, std::function<void(ui::WindowId)> act, int polls = 0) {
    loop_.startTimer(std::chrono::milliseconds(20), [this, id, act, polls] {
      if (uitest::viewable(id) && platform::activeWindow() == id) {
        act(id);
        actAgainWhileShown(id, act);
        return;
      }
      // A window manager that left the new window behind the one in front: the user clicks it.
      if (uitest::viewable(id) && polls % 50 == 49)
        xdotoolInBackground({"windowactivate", uitest::xWindowName(id)});
      poll(id, act, polls + 1);
    });
  }
  // On a loaded machine the window manager can still be placing the window when the first click
  // or key arrives, and it is lost: while the question stays up, the user tries again.
  void actAgainWhileShown(ui::WindowId id, std::function<void(ui::WindowId)> act) {
    loop_.startTimer(std::chrono::milliseconds(1500), [this, id, act] {
      if (ui::HostWindow::find(id) == nullptr) return;
      poll(id, act);
    });
  }
  // The question has the keyboard when this runs: the key goes where a user's would.
  static void press(ui::WindowId, const std::string& key) { xdotoolInBackground({"key", key}); }
  static void clickButton(ui::WindowId id, const std::string& button) {
    const auto [x, y] = screenCentre(id, frameOf(id)->buttonWidget(button)->bounds());
    xdotoolInBackground(
        {"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
  }

  ui::EventLoop loop_;
  ui::HostWindow main_;
  bootstrap::DialogConfirmation confirmation_;
  std::vector<std::function<void(ui::WindowId)>> actions_;
  std::vector<ui::WindowId> shown_;
};

TEST_F(GuiQuestions, OnlyYesAnswersTrue) {
  struct Case {
    const char* what;
    std::function<void(ui::WindowId)> act;
    bool answer;
  };
  const std::vector<Case> cases = {
      {"是", [](ui::WindowId id) { clickButton(id, "yes"); }, true},
      {"否", [](ui::WindowId id) { clickButton(id, "no"); }, false},
      {"Enter right away: the default button is 否", [](ui::WindowId id) { press(id, "Return"); },
       false},
      {"Escape", [](ui::WindowId id) { press(id, "Escape"); }, false},
      {"the close control",
       [](ui::WindowId id) {
         const auto [x, y] = screenCentre(id, frameOf(id)->controls().front()->bounds());
         xdotoolInBackground(
             {"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
       },
       false},
  };
  for (const Case& c : cases) {
    actions_ = {c.act};
    EXPECT_EQ(confirmation_.ask("删除", "确定要删除吗？"), c.answer) << c.what;
    EXPECT_TRUE(main_.enabled()) << "the owner is enabled again: " << c.what;
    EXPECT_FALSE(loop_.quitRequested());
  }
  ASSERT_EQ(shown_.size(), cases.size());
  for (ui::WindowId id : shown_)
    EXPECT_EQ(ui::HostWindow::find(id), nullptr) << "every window is gone";
}

TEST_F(GuiQuestions, TheQuestionIsModalToTheMainWindowAndCentredOnIt) {
  int looks = 0;
  actions_ = {[this, &looks](ui::WindowId id) {
    EXPECT_FALSE(main_.enabled());
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(SDL_GetWindowFromID(id), &x, &y);
    SDL_GetWindowSize(SDL_GetWindowFromID(id), &w, &h);
    // On a loaded machine the window manager can still be placing the window, and its position
    // as reported not yet the final one: the question stays up and is looked at again (a hang
    // guard of some 30 s), the way a user would look again.
    const bool centred = w == 380 && x == 300 + 320 - 190 && y == 200 + 210 - h / 2;
    if (!centred && ++looks < 20) return;
    EXPECT_EQ(w, 380);
    EXPECT_EQ(x, 300 + 320 - 190);
    EXPECT_EQ(y, 200 + 210 - h / 2);
    press(id, "Escape");
  }};
  EXPECT_FALSE(confirmation_.ask("标题", "正文"));
}

TEST_F(GuiQuestions, AQuitRequestEndsTheQuestionAndStaysForTheOuterLoop) {
  actions_ = {[this](ui::WindowId) { loop_.quit(7); }};
  EXPECT_FALSE(confirmation_.ask("退出", "确定吗？"));
  EXPECT_TRUE(loop_.quitRequested());
  EXPECT_EQ(loop_.quitCode(), 7);
  EXPECT_EQ(loop_.run(), 7) << "the outer loop ends at once";
}

TEST_F(GuiQuestions, AQuestionInsideAQuestionBelongsToItAndReturnsFirst) {
  std::vector<std::string> order;
  ui::WindowId firstId = 0;
  actions_ = {[&](ui::WindowId first) {
                firstId = first;
                const bool inner = confirmation_.ask("第二个", "里面的问题");
                order.push_back(std::string("inner ") + (inner ? "yes" : "no"));
                poll(first, [](ui::WindowId id) { clickButton(id, "yes"); });
              },
              [&](ui::WindowId second) {
                EXPECT_EQ(ui::HostWindow::find(second)->owner(), firstId)
                    << "owned by the active question";
                press(second, "Escape");
              }};
  const bool outer = confirmation_.ask("第一个", "外面的问题");
  order.push_back(std::string("outer ") + (outer ? "yes" : "no"));
  EXPECT_EQ(order, (std::vector<std::string>{"inner no", "outer yes"}));
}

TEST_F(GuiQuestions, ALongMessageIsCappedAndClosesWithItsButton) {
  std::string text;
  for (int i = 0; i < 80; ++i) text += "第 " + std::to_string(i) + " 行的说明文字。\n";
  int height = 0;
  actions_ = {[&](ui::WindowId id) {
    int w = 0;
    SDL_GetWindowSize(SDL_GetWindowFromID(id), &w, &height);
    EXPECT_EQ(w, 480);
    clickButton(id, "close");
  }};
  confirmation_.inform("通知", text);
  EXPECT_GT(height, 320);
  EXPECT_LE(height, 36 + 10 + 320 + 10 + 38) << "the body is capped at 320 DIPs inside its insets";
}

class GuiDialogHost : public GuiQuestions {
 protected:
  GuiDialogHost()
      : host_(
            loop_, [this] { return main_.id(); },
            [this](std::function<void()> f) { loop_.post(std::move(f)); }, true) {
    std::map<std::string, velbra::win32::contracts::DialogDescriptor> dialogs;
    dialogs["test.about"] = {"test.about", "关于", 360, 240, 0, 0, false, false, false, false};
    dialogs["test.library"] = {"test.library", "媒体库", 300, 300, 0, 0, false, false, true, true};
    dialogs["test.nofactory"] = {
        "test.nofactory", "无", 300, 300, 0, 0, false, false, false, false};
    host_.setDialogs(std::move(dialogs));
    // The main window's part in docking, as the shell wires it.
    main_.setEventFilter([this](const ui::WindowEvent& e) {
      using K = ui::WindowEventKind;
      if (e.kind == K::Moved || e.kind == K::Resized || e.kind == K::Minimized ||
          e.kind == K::Maximized || e.kind == K::Restored)
        host_.ownerMoved();
      if (e.kind == K::Activated && e.active) host_.raiseDockedWindows();
      return false;
    });
    for (const char* id : {"test.about", "test.library"})
      host_.registerDialog(
          id, [] { return std::make_unique<ui::Label>("内容"); }, false, false);
    host_.setCloseHook("test.about", [this](platform::DialogWindow&, ui::Widget&) {
      events_.push_back("close hook");
    });
    host_.setOpenHook("test.about", [this](platform::DialogWindow&, ui::Widget&) {
      events_.push_back("open hook");
      return std::shared_ptr<void>(nullptr,
                                   [this](void*) { events_.push_back("attachment released"); });
    });
    host_.setVisibilityCallback([this](const std::string& id, bool visible) {
      events_.push_back(id + (visible ? " shown" : " hidden"));
    });
  }
  ~GuiDialogHost() override { main_.setEventFilter({}); }
  bootstrap::DialogHost host_;
  std::vector<std::string> events_;
};

TEST_F(GuiDialogHost, OpenOnceCloseFromItsOwnButtonAfterTheClick) {
  host_.openDialog("test.about");
  ASSERT_TRUE(host_.isDialogOpen("test.about"));
  platform::DialogWindow* window = host_.window("test.about");
  const ui::WindowId id = window->hwnd();
  host_.openDialog("test.about");
  EXPECT_EQ(host_.window("test.about"), window) << "a second open only focuses it";
  EXPECT_EQ(events_, (std::vector<std::string>{"open hook", "test.about shown"}));
  ASSERT_TRUE(uitest::pumpUntil(
      loop_, [&] { return uitest::viewable(id) && platform::activeWindow() == id; }));
  EXPECT_FALSE(main_.enabled()) << "a dependent dialog is modal";

  ASSERT_TRUE(uitest::xdotool(loop_, {"key", "Escape"}));
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return !host_.isDialogOpen("test.about"); }));
  EXPECT_EQ(events_, (std::vector<std::string>{"open hook", "test.about shown", "close hook",
                                               "attachment released", "test.about hidden"}));
  EXPECT_EQ(ui::HostWindow::find(id), nullptr);
  EXPECT_TRUE(main_.enabled());

  host_.closeDialog("test.about");
  host_.closeDialog("test.about");
  ASSERT_TRUE(uitest::handledSoFar(loop_));  // closing is posted
  EXPECT_EQ(events_.size(), 5u) << "closing what is closed reports nothing";
}

TEST_F(GuiDialogHost, ClosingIsDeferredAndAnIdWithoutAFactoryOpensNothing) {
  host_.openDialog("test.nofactory");
  host_.openDialog("test.unknown");
  EXPECT_FALSE(host_.isDialogOpen("test.nofactory"));
  host_.openDialog("test.about");
  host_.closeDialog("test.about");
  EXPECT_TRUE(host_.isDialogOpen("test.about")) << "open until the posted task runs";
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return !host_.isDialogOpen("test.about"); }));
}

TEST_F(GuiDialogHost, TheLibraryDocksAndOpensWithoutTakingTheFocus) {
  ASSERT_TRUE(uitest::pumpUntil(loop_, [&] { return platform::activeWindow() == main_.id(); }));
  host_.openDialogWithoutFocus("test.library");
  host_.setCloseHook("test.library", [this](platform::DialogWindow&, ui::Widget&) {
    events_.push_back("library closed");
  });
  platform::DialogWindow* library = host_.window("test.library");
  ASSERT_NE(library, nullptr);
  EXPECT_TRUE(main_.enabled()) << "independent: the main window stays usable";
  int x = 0, y = 0, h = 0;
  ASSERT_TRUE(uitest::pumpUntil(
      loop_,
      [&] {
        SDL_GetWindowPosition(SDL_GetWindowFromID(library->hwnd()), &x, &y);
        SDL_GetWindowSize(SDL_GetWindowFromID(library->hwnd()), nullptr, &h);
        if (!host_.isDialogOpen("test.library")) return true;
        return uitest::viewable(library->hwnd()) && x == 0 && y == 200 && h == 420;
      }))
      << "300 wide left of a main window at x 300, flush at the screen's edge: " << x << " " << y
      << " " << h;
  ASSERT_TRUE(host_.isDialogOpen("test.library")) << ::testing::PrintToString(events_);
  ASSERT_TRUE(uitest::handledSoFar(loop_));
  ASSERT_TRUE(host_.isDialogOpen("test.library")) << ::testing::PrintToString(events_);
  // Shown, the library is activated and the main window after it: the window manager hands the
  // focus on in that order, and the main window is where it ends.
  EXPECT_TRUE(uitest::pumpUntil(loop_, [&] { return platform::activeWindow() == main_.id(); }))
      << "the active window " << platform::activeWindow() << ", the main window " << main_.id();
  host_.setTheme(ui::ThemeName::Light);
  EXPECT_EQ(library->hostWindow().root().theme(), ui::ThemeName::Light);
  host_.closeAll();
  EXPECT_FALSE(host_.isDialogOpen("test.library"));
  EXPECT_EQ(events_, (std::vector<std::string>{"test.library shown"}))
      << "tear-down reports nothing";
}

// An independent dialog asks for the focus again on its next turn, for a window manager that
// passed over the first request. Under load that turn came after the user had gone back to the
// main window, and the next key chord went to the dialog: no window may gain the focus between.
TEST_F(GuiDialogHost, TheSecondActivationLeavesAWindowActivatedMeanwhile) {
  for (const bool docked : {false, true}) {
    SCOPED_TRACE(docked ? "docked" : "undocked");
    std::vector<std::function<void()>> turns;
    bootstrap::DialogHost host(
        loop_, [this] { return main_.id(); },
        [&turns](std::function<void()> f) { turns.push_back(std::move(f)); }, true);
    std::map<std::string, velbra::win32::contracts::DialogDescriptor> dialogs;
    dialogs["test.tools"] = {"test.tools", "工具", 300, 300, 0, 0, false, false, true, docked};
    host.setDialogs(std::move(dialogs));
    host.registerDialog(
        "test.tools", [] { return std::make_unique<ui::Label>("内容"); }, false, false);

    host.openDialog("test.tools");
    ASSERT_EQ(turns.size(), 1u);
    std::uint64_t requests = ui::activationRequests();
    turns.front()();
    EXPECT_EQ(ui::activationRequests(), requests + 1) << "no window gained the focus: asked again";
    host.closeAll();
    turns.clear();

    for (const bool dialogFirst : {false, true}) {
      host.openDialog("test.tools");
      ASSERT_EQ(turns.size(), 1u);
      ui::WindowEvent activated;
      activated.kind = ui::WindowEventKind::Activated;
      activated.active = true;
      if (dialogFirst) {
        // The window manager honoured the first request, then the user went back.
        activated.window = host.window("test.tools")->hwnd();
        ui::dispatchWindowEvent(activated);
      }
      activated.window = main_.id();
      ui::dispatchWindowEvent(activated);
      requests = ui::activationRequests();
      turns.front()();
      EXPECT_EQ(ui::activationRequests(), requests)
          << "the main window, activated before the turn, keeps the focus";
      host.closeAll();
      turns.clear();
    }
  }
}

}  // namespace
