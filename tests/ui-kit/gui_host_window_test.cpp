// Host windows against a real X server (run under xvfb-run): a main window and a dialog
// with a dialog frame, driven with xdotool; screenshots read back with XGetImage and
// compared with goldens (VELBRA_UPDATE_GOLDEN=1 rewrites them).
#define GL_GLEXT_PROTOTYPES 1
#include "gui_support.hpp"
#include "sdl/gl_compositor.hpp"

#include <GL/glcorearb.h>

#include "lumet/ui/button.hpp"
#include "lumet/ui/dialog_frame.hpp"
#include "lumet/ui/event_loop.hpp"
#include "lumet/ui/field.hpp"
#include "lumet/ui/flex_box.hpp"
#include "lumet/ui/host_window.hpp"
#include "lumet/ui/text.hpp"
#include "lumet/ui/text_input.hpp"

#include <gtest/gtest.h>
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ui_kit_gui_host_window_test {
namespace {

using namespace lumet::ui;
using namespace std::chrono_literals;
using velbra::uitest::expectMatchesGolden;
using velbra::uitest::parkPointer;
using velbra::uitest::pointAt;
using velbra::uitest::pumpUntil;
using velbra::uitest::repainted;
using velbra::uitest::screenshot;
using velbra::uitest::viewable;
using velbra::uitest::xdotool;
using velbra::uitest::xWindowName;

namespace {

struct Dialog {
  std::unique_ptr<HostWindow> window;
  DialogFrame* frame = nullptr;
  TextInput* input = nullptr;
  std::vector<std::string> chosen;
};

Dialog makeDialog(EventLoop& loop, WindowId owner) {
  Dialog d;
  d.window = std::make_unique<HostWindow>(
      loop, HostWindow::Options{"对话框", 300, 180, ThemeName::Dark, owner, false});
  auto frame = std::make_unique<DialogFrame>();
  d.frame = frame.get();
  frame->setTitle("设置名称");
  frame->setSubtitle("第二行");
  auto field = std::make_unique<Field>();
  field->setLabel("名称");
  field->setDescription("Letters and digits");
  auto input = std::make_unique<TextInput>();
  d.input = input.get();
  field->setControl(std::move(input));
  frame->setBody(std::move(field));
  frame->setButtons({{"cancel", "取消", ButtonVariant::Standard, {}, false, false, false},
                     {"ok", "确定", ButtonVariant::Accent, {}, true, true, false}});
  HostWindow* w = d.window.get();
  frame->setOnClose([w](DialogCloseReason) { w->destroyWindow(); });
  auto* chosen = &d.chosen;
  frame->setOnButton([chosen](const std::string& id) { chosen->push_back(id); });
  w->root().setContent(std::move(frame));
  w->root().relayout();
  DialogFrame* f = d.frame;
  w->setCaptionHitTest([f](const Point& p) { return f->hitTestCaption(p); });
  return d;
}

// The main window at the screen's left, the dialog beside it, both shown and drawn.
bool showSideBySide(EventLoop& loop, HostWindow& main, Dialog& dialog) {
  SDL_SetWindowPosition(SDL_GetWindowFromID(main.id()), 0, 0);
  SDL_SetWindowPosition(SDL_GetWindowFromID(dialog.window->id()), 400, 0);
  main.show();
  dialog.window->show();
  return pumpUntil(loop, [&] { return viewable(main.id()) && viewable(dialog.window->id()); }) &&
         pumpUntil(loop, [&] { return main.paintCount() > 0 && dialog.window->paintCount() > 0; });
}

// Fills its bounds with one colour.
class Swatch final : public Widget {
 public:
  Color color = 0xFFFF0000;
  void paint(Canvas& canvas) override { canvas.fillRect(bounds(), color); }
};

}  // namespace

TEST(GuiHostWindow, DialogDrivenWithXdotoolAndClosingItLeavesTheMainWindowRunning) {
  EventLoop loop;
  loop.setEventHandler(&dispatchWindowEvent);
  HostWindow main(loop, {"主窗口", 320, 200, ThemeName::Light, 0, true});
  auto content = std::make_unique<Stack>();
  content->setPadding({10, 10, 10, 10});
  auto* mainInput = static_cast<TextInput*>(content->addChild(std::make_unique<TextInput>()));
  main.root().setContent(std::move(content));
  main.root().relayout();
  Dialog dialog = makeDialog(loop, main.id());
  ASSERT_TRUE(showSideBySide(loop, main, dialog));
  EXPECT_EQ(dialog.window->pixelWidth(),
            static_cast<int>(std::lround(300 * dialog.window->root().scale())));

  const std::string dialogX = xWindowName(dialog.window->id());
  ASSERT_TRUE(xdotool(loop, {"windowfocus", "--sync", dialogX}));
  const Rect field = dialog.input->bounds();
  ASSERT_TRUE(pointAt(loop, *dialog.window, {field.x + 20, field.y + 10}, true));
  ASSERT_TRUE(
      pumpUntil(loop, [&] { return dialog.window->root().focusedWidget() == dialog.input; }));
  ASSERT_TRUE(xdotool(loop, {"type", "--delay", "20", "hello"}));
  ASSERT_TRUE(pumpUntil(loop, [&] { return dialog.input->text() == "hello"; }))
      << dialog.input->text();
  ASSERT_TRUE(xdotool(loop, {"key", "ctrl+a", "BackSpace"}));
  ASSERT_TRUE(xdotool(loop, {"type", "--delay", "20", "Abc 12"}));
  ASSERT_TRUE(pumpUntil(loop, [&] { return dialog.input->text() == "Abc 12"; }))
      << dialog.input->text();
  ASSERT_TRUE(xdotool(loop, {"key", "Return"}));  // the default button, chosen from the text field
  ASSERT_TRUE(pumpUntil(loop, [&] { return !dialog.chosen.empty(); }));
  EXPECT_EQ(dialog.chosen, (std::vector<std::string>{"ok"}));

  // Tab leaves the input with a visible focus; Shift+Tab comes back and selects all.
  ASSERT_TRUE(xdotool(loop, {"key", "Tab"}));
  ASSERT_TRUE(
      pumpUntil(loop, [&] { return dialog.window->root().focusedWidget() != dialog.input; }));
  Widget* tabbed = dialog.window->root().focusedWidget();
  ASSERT_NE(tabbed, nullptr);
  EXPECT_TRUE(tabbed->focusVisible());
  ASSERT_TRUE(xdotool(loop, {"key", "shift+Tab"}));
  ASSERT_TRUE(
      pumpUntil(loop, [&] { return dialog.window->root().focusedWidget() == dialog.input; }));
  EXPECT_EQ(utf16ToUtf8(dialog.input->buffer().selectedText()), "Abc 12");

  // A still picture: focus on the frame (no caret), pointer away from every widget.
  dialog.window->root().setFocus(dialog.frame, 0);
  ASSERT_TRUE(parkPointer(loop));
  ASSERT_TRUE(repainted(loop, *dialog.window));
  expectMatchesGolden(screenshot(dialog.window->id()), "gui-dialog@1.png");

  // The close control ends the dialog only.
  const Rect close = dialog.frame->controls().at(0)->bounds();
  ASSERT_TRUE(
      pointAt(loop, *dialog.window, {close.x + close.width / 2, close.y + close.height / 2}, true));
  ASSERT_TRUE(pumpUntil(loop, [&] { return dialog.window->id() == 0; }));
  ASSERT_TRUE(velbra::uitest::handledSoFar(loop));
  EXPECT_FALSE(loop.quitRequested());

  const std::string mainX = xWindowName(main.id());
  ASSERT_TRUE(xdotool(loop, {"windowfocus", "--sync", mainX}));
  ASSERT_TRUE(pointAt(loop, main, {mainInput->bounds().x + 20, mainInput->bounds().y + 10}, true));
  ASSERT_TRUE(xdotool(loop, {"type", "--delay", "20", "still here"}));
  ASSERT_TRUE(pumpUntil(loop, [&] { return mainInput->text() == "still here"; }))
      << mainInput->text();

  // Closing the main window ends the loop.
  SDL_Event close_event{};
  close_event.type = SDL_WINDOWEVENT;
  close_event.window.event = SDL_WINDOWEVENT_CLOSE;
  close_event.window.windowID = main.id();
  SDL_PushEvent(&close_event);
  ASSERT_TRUE(pumpUntil(loop, [&] { return loop.quitRequested(); }));
  EXPECT_EQ(loop.quitCode(), 0);
}

// A click into a window in the back both brings it to the front and lands where it was aimed,
// as on Windows, also when the program takes the focus change and the click in one go (busy
// for a moment, it reads them from its queue together).
TEST(GuiHostWindow, TheClickThatBringsAWindowToTheFrontReachesTheFieldItHit) {
  EventLoop loop;
  loop.setEventHandler(&dispatchWindowEvent);
  HostWindow main(loop, {"主窗口", 320, 200, ThemeName::Light, 0, true});
  main.root().setContent(std::make_unique<Stack>());
  main.root().relayout();
  Dialog dialog = makeDialog(loop, main.id());
  ASSERT_TRUE(showSideBySide(loop, main, dialog));
  ASSERT_TRUE(xdotool(loop, {"windowfocus", "--sync", xWindowName(main.id())}));
  ASSERT_TRUE(
      pumpUntil(loop, [&] { return SDL_GetKeyboardFocus() == SDL_GetWindowFromID(main.id()); }));
  ASSERT_NE(dialog.window->root().focusedWidget(), dialog.input);

  // The focus moves to the dialog and the click follows while the loop is not reading events.
  const double s = dialog.window->root().scale();
  const Rect field = dialog.input->bounds();
  const std::string dialogX = xWindowName(dialog.window->id());
  const std::string command = "xdotool windowfocus --sync " + dialogX +
                              " mousemove --sync --window " + dialogX + " " +
                              std::to_string(std::lround((field.x + 20) * s)) + " " +
                              std::to_string(std::lround((field.y + 10) * s)) + " click 1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(pumpUntil(loop, [&] {
    return dialog.window->root().focusedWidget() == dialog.input;
  })) << "the click went with the focus change";
}

TEST(GuiHostWindow, UiScaleDoublesEveryWindowAndIgnoresValuesOutOfRange) {
  EventLoop loop;
  loop.setEventHandler(&dispatchWindowEvent);
  Dialog dialog = makeDialog(loop, 0);
  HostWindow& w = *dialog.window;
  SDL_SetWindowPosition(SDL_GetWindowFromID(w.id()), 100, 100);
  w.show();
  ASSERT_TRUE(pumpUntil(loop, [&] { return viewable(w.id()) && w.paintCount() > 0; }));
  const double base = w.root().scale();
  setUiScale(0.4);
  setUiScale(4.5);
  setUiScale(uiScale());
  EXPECT_DOUBLE_EQ(w.root().scale(), base);
  setUiScale(2.0);
  EXPECT_DOUBLE_EQ(w.root().scale(), 2 * base);
  int pw = 0, ph = 0;
  ASSERT_TRUE(pumpUntil(loop, [&] {
    SDL_GetWindowSize(SDL_GetWindowFromID(w.id()), &pw, &ph);
    return pw == static_cast<int>(std::lround(600 * base)) && w.pixelWidth() == pw;
  })) << pw;
  EXPECT_EQ(ph, static_cast<int>(std::lround(360 * base)));
  EXPECT_DOUBLE_EQ(w.root().size().width, 300);

  // The frame's caption drags, its controls and body do not; the band resizes.
  const double s = w.root().scale();
  EXPECT_EQ(w.frameHit(static_cast<int>(100 * s), static_cast<int>(20 * s)), FrameHit::Caption);
  EXPECT_EQ(w.frameHit(static_cast<int>(150 * s), static_cast<int>(100 * s)), FrameHit::Client);
  EXPECT_EQ(w.frameHit(1, static_cast<int>(100 * s)), FrameHit::Left);

  // An input-method composition arrives through SDL's text-editing events.
  w.root().setFocus(dialog.input, 0);
  SDL_Event edit{};
  edit.type = SDL_TEXTEDITING;
  edit.edit.windowID = w.id();
  std::strcpy(edit.edit.text, "zhong");
  edit.edit.start = 5;
  SDL_PushEvent(&edit);
  ASSERT_TRUE(pumpUntil(loop, [&] { return dialog.input->composing(); }));
  EXPECT_EQ(utf16ToUtf8(dialog.input->displayText()), "zhong");
  SDL_Event commit{};
  commit.type = SDL_TEXTINPUT;
  commit.text.windowID = w.id();
  std::strcpy(commit.text.text, "中");
  SDL_Event end{};
  end.type = SDL_TEXTEDITING;
  end.edit.windowID = w.id();
  SDL_PushEvent(&end);  // the end and the commit in one batch: the commit is the result
  SDL_PushEvent(&commit);
  ASSERT_TRUE(pumpUntil(loop, [&] { return dialog.input->text() == "中"; }))
      << dialog.input->text();
  EXPECT_FALSE(dialog.input->composing());

  w.root().setFocus(dialog.frame, 0);
  ASSERT_TRUE(parkPointer(loop));
  ASSERT_TRUE(repainted(loop, w));
  dialog.input->setText("Abc 12");
  ASSERT_TRUE(repainted(loop, w));
  expectMatchesGolden(screenshot(w.id()), "gui-dialog@2.png");
  setUiScale(1.0);
}

// After a graphics reset the window's GL context, program and textures are made again,
// the lost frame is painted again unasked, and the frames after it reach the screen.
TEST(GuiHostWindow, AGraphicsResetRebuildsTheCompositorAndTheNextFramesDraw) {
  EventLoop loop;
  loop.setEventHandler(&dispatchWindowEvent);
  HostWindow w(loop, {"重建", 120, 80, ThemeName::Light, 0, false});
  auto swatch = std::make_unique<Swatch>();
  Swatch* s = swatch.get();
  w.root().setContent(std::move(swatch));
  w.root().relayout();
  w.show();
  ASSERT_TRUE(pumpUntil(loop, [&] { return viewable(w.id()) && w.paintCount() > 0; }));
  const auto centre = [&] {
    const auto shot = screenshot(w.id());
    return shot.width ? shot.at(shot.width / 2, shot.height / 2) : 0u;
  };
  ASSERT_TRUE(pumpUntil(loop, [&] { return centre() == 0xFFFF0000; })) << std::hex << centre();
  EXPECT_EQ(w.contextRebuilds(), 0);

  // The reset is found after the swap of the green frame.
  GlCompositor::simulateResetForTesting();
  const int paints = w.paintCount();
  s->color = 0xFF00FF00;
  s->requestRedraw();
  ASSERT_TRUE(
      pumpUntil(loop, [&] { return w.contextRebuilds() == 1 && w.paintCount() >= paints + 2; }))
      << w.contextRebuilds() << " rebuilds, " << w.paintCount() - paints << " paints";
  ASSERT_TRUE(pumpUntil(loop, [&] { return centre() == 0xFF00FF00; })) << std::hex << centre();
  // A new frame from the new context.
  s->color = 0xFF0000FF;
  s->requestRedraw();
  ASSERT_TRUE(pumpUntil(loop, [&] { return centre() == 0xFF0000FF; })) << std::hex << centre();
  EXPECT_EQ(w.contextRebuilds(), 1);
}

// A window sized while hidden, shown while the window manager holds the size: the program
// draws at the size it asked for, while the software rasteriser's back buffer took the server's
// size when the context was made. No copy may reach outside that buffer (the server refused it
// and the program died of the X error), and the window must come to show its content whole at
// the new size: let through after the first frames (the server exposes the window again) or
// as the window is mapped, before the first frame (nothing more is exposed; a shrunk window's
// content was copied to the bottom of the old, taller buffer, below the window's new edge).
struct HeldSize {
  const char* name;
  int createdHeight, heldHeight;
  bool letThroughAtMap;
};

class GuiHeldSize : public ::testing::TestWithParam<HeldSize> {};

TEST_P(GuiHeldSize, AWindowShownAtASizeTheWindowManagerHoldsShowsItWhole) {
  const HeldSize& c = GetParam();
  EventLoop loop;
  loop.setEventHandler(&dispatchWindowEvent);
  HostWindow w(loop,
               {"尺寸", 120, static_cast<double>(c.createdHeight), ThemeName::Light, 0, false});
  w.root().setContent(std::make_unique<Swatch>());
  w.root().relayout();
  velbra::uitest::HeldWindowManager manager(c.letThroughAtMap);
  ASSERT_TRUE(manager.ok()) << "another window manager runs";
  SDL_SetWindowSize(SDL_GetWindowFromID(w.id()), 120, c.heldHeight);
  w.root().setSize({120, static_cast<double>(c.heldHeight)});
  ASSERT_TRUE(pumpUntil(loop, [&] { return manager.heldRequests() > 0; }));
  w.show();
  ASSERT_TRUE(pumpUntil(loop, [&] { return viewable(w.id()) && w.paintCount() > 0; }));
  w.paint();  // a frame more
  EXPECT_EQ(w.pixelHeight(), c.heldHeight);

  manager.release();
  const auto whole = [&] {
    const auto shot = screenshot(w.id());
    return shot.height == static_cast<std::uint32_t>(c.heldHeight) && shot.at(2, 2) == 0xFFFF0000 &&
           shot.at(117, shot.height - 3) == 0xFFFF0000;
  };
  EXPECT_TRUE(pumpUntil(loop, whole));
}

INSTANTIATE_TEST_SUITE_P(GuiSizes, GuiHeldSize,
                         ::testing::Values(HeldSize{"grownLater", 80, 140, false},
                                           HeldSize{"shrunkLater", 140, 80, false},
                                           HeldSize{"grownAtMap", 80, 140, true},
                                           HeldSize{"shrunkAtMap", 140, 80, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A change inside the screen's rectangle composites that rectangle alone: it shows the new
// picture at once, the toolkit's content around it stays as painted (no repaint), and after the
// window grows the rectangle and the content both show at the new size.
TEST(GuiHostWindow, ACompositeOfTheScreenRectangleShowsItAndKeepsTheContentAround) {
  EventLoop loop;
  loop.setEventHandler(&dispatchWindowEvent);
  HostWindow w(loop, {"屏幕", 200, 120, ThemeName::Light, 0, false});
  w.root().setContent(std::make_unique<Swatch>());
  w.root().relayout();
  const PixelRect screen{40, 30, 60, 40};
  float shade = 0.0f;  // the screen's green, 0..1
  w.setScreenPass([&](int, int height) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(screen.x, height - screen.y - screen.height, screen.width, screen.height);
    glClearColor(0.0f, shade, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  });
  w.show();
  ASSERT_TRUE(pumpUntil(loop, [&] { return viewable(w.id()) && w.paintCount() > 0; }));
  const auto at = [&](int x, int y) {
    const auto shot = screenshot(w.id());
    return static_cast<std::uint32_t>(x) < shot.width && static_cast<std::uint32_t>(y) < shot.height
               ? shot.at(x, y)
               : 0u;
  };
  ASSERT_TRUE(pumpUntil(loop, [&] { return at(70, 50) == 0xFF0000FF && at(10, 10) == 0xFFFF0000; }))
      << std::hex << at(70, 50) << " " << at(10, 10);

  // The window manager's late exposures may repaint once or twice meanwhile, no more.
  const int paints = w.paintCount();
  for (int step = 1; step <= 5; ++step) {
    SCOPED_TRACE(step);
    shade = step / 5.0f;
    const std::uint32_t green = static_cast<std::uint32_t>(std::lround(shade * 255));
    const std::uint32_t expected = 0xFF0000FFu | green << 8;
    w.requestComposite(screen);
    ASSERT_TRUE(pumpUntil(loop, [&] { return at(70, 50) == expected; })) << std::hex << at(70, 50);
    EXPECT_EQ(at(40, 30), expected) << "the rectangle's corner";
    EXPECT_EQ(at(99, 69), expected) << "the rectangle's far corner";
    EXPECT_EQ(at(39, 30), 0xFFFF0000u) << "left of the rectangle";
    EXPECT_EQ(at(100, 69), 0xFFFF0000u) << "right of the rectangle";
    EXPECT_EQ(at(70, 29), 0xFFFF0000u) << "above the rectangle";
    EXPECT_EQ(at(10, 110), 0xFFFF0000u) << "the content far from it";
  }
  EXPECT_LT(w.paintCount() - paints, 3) << "the new pictures came with repaints of the toolkit";

  SDL_SetWindowSize(SDL_GetWindowFromID(w.id()), 260, 160);
  ASSERT_TRUE(pumpUntil(loop, [&] { return at(250, 150) == 0xFFFF0000; }))
      << std::hex << at(250, 150);
  shade = 0.0f;
  w.requestComposite(screen);
  ASSERT_TRUE(pumpUntil(loop, [&] { return at(70, 50) == 0xFF0000FF; })) << std::hex << at(70, 50);
  EXPECT_EQ(at(250, 150), 0xFFFF0000u) << "the grown content";
  EXPECT_EQ(at(10, 10), 0xFFFF0000u);
}

}  // namespace
}  // namespace ui_kit_gui_host_window_test
