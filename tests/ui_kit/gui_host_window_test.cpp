// Host windows against a real X server (run under xvfb-run): a main window and a dialog
// with a dialog frame, driven with xdotool; screenshots read back with XGetImage and
// compared with goldens (VELBRA_UPDATE_GOLDEN=1 rewrites them).
#include "support.hpp"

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
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
// Xlib macros that clash with later names.
#undef None
#undef Bool
#undef Status
#undef Always
#undef Success
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

using namespace lumet::ui;
using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 20s;  // slow CI machines: generous, but every wait is a poll

// Steps the loop until the condition holds or the patience runs out.
bool pumpUntil(EventLoop& loop, const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        loop.step(10ms);
    }
    return true;
}

// Runs xdotool with the arguments while the loop keeps serving the window.
bool xdotool(EventLoop& loop, std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    bool exited = pumpUntil(loop, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return false;
    }
    // Let the events it caused arrive.
    for (int i = 0; i < 5; ++i) loop.step(10ms);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Window xWindow(WindowId id) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

Display* xDisplay(WindowId id) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (!w || !SDL_GetWindowWMInfo(w, &info)) return nullptr;
    return info.info.x11.display;
}

bool viewable(WindowId id) {
    Display* d = xDisplay(id);
    XWindowAttributes a{};
    return d && XGetWindowAttributes(d, xWindow(id), &a) && a.map_state == IsViewable;
}

// What the X server shows of the window, as opaque premultiplied BGRA.
velbra::uitest::Image screenshot(WindowId id) {
    velbra::uitest::Image out;
    Display* d = xDisplay(id);
    const Window w = xWindow(id);
    XWindowAttributes a{};
    if (!d || !XGetWindowAttributes(d, w, &a)) return out;
    XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!img) return out;
    out.width = static_cast<std::uint32_t>(a.width);
    out.height = static_cast<std::uint32_t>(a.height);
    out.bgra.resize(std::size_t(out.width) * out.height * 4);
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const unsigned long p = XGetPixel(img, static_cast<int>(x), static_cast<int>(y));
            std::uint8_t* q = &out.bgra[(std::size_t(y) * out.width + x) * 4];
            q[0] = p & 0xFF, q[1] = (p >> 8) & 0xFF, q[2] = (p >> 16) & 0xFF, q[3] = 0xFF;
        }
    XDestroyImage(img);
    return out;
}

bool writePng(const velbra::uitest::Image& img, const std::string& file) {
    std::vector<std::uint8_t> copy = img.bgra;
    cairo_surface_t* s = cairo_image_surface_create_for_data(copy.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(img.width),
                                                             static_cast<int>(img.height), static_cast<int>(img.width * 4));
    const bool ok = cairo_surface_write_to_png(s, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

// Compares with the golden, allowing 2 per channel; returns the number of pixels off.
void expectMatchesGolden(const velbra::uitest::Image& shot, const std::string& name) {
    const std::string file = std::string(VELBRA_UI_GOLDEN_DIR) + "/" + name;
    if (const char* update = std::getenv("VELBRA_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        ASSERT_TRUE(writePng(shot, file));
        return;
    }
    const auto golden = velbra::uitest::readPng(file);
    ASSERT_TRUE(golden) << "missing golden " << file;
    ASSERT_EQ(golden->width, shot.width) << name;
    ASSERT_EQ(golden->height, shot.height) << name;
    std::size_t off = 0;
    for (std::size_t i = 0; i < shot.bgra.size(); i += 4)
        for (int k = 0; k < 3; ++k)
            if (std::abs(int(shot.bgra[i + k]) - int(golden->bgra[i + k])) > 2) {
                ++off;
                break;
            }
    if (off) writePng(shot, "/tmp/" + name);
    EXPECT_EQ(off, 0u) << name << " differs; this run's picture is in /tmp/" << name;
}

struct Dialog {
    std::unique_ptr<HostWindow> window;
    DialogFrame* frame = nullptr;
    TextInput* input = nullptr;
    std::vector<std::string> chosen;
};

Dialog makeDialog(EventLoop& loop, WindowId owner) {
    Dialog d;
    d.window = std::make_unique<HostWindow>(loop, HostWindow::Options{"对话框", 300, 180, ThemeName::Dark, owner, false});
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
    frame->setButtons({{"cancel", "取消", 0, {}, false, false, false}, {"ok", "确定", 1, {}, true, true, false}});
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

std::string sx(double v) { return std::to_string(static_cast<int>(std::lround(v))); }

// Clicks at a DIP position of the window.
bool clickAt(EventLoop& loop, HostWindow& w, Point p) {
    const double s = w.root().scale();
    return xdotool(loop, {"mousemove", "--sync", "--window", std::to_string(xWindow(w.id())), sx(p.x * s), sx(p.y * s),
                          "click", "1"});
}

bool parkPointer(EventLoop& loop) { return xdotool(loop, {"mousemove", "--sync", "1270", "790"}); }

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
    SDL_SetWindowPosition(SDL_GetWindowFromID(main.id()), 0, 0);
    SDL_SetWindowPosition(SDL_GetWindowFromID(dialog.window->id()), 400, 0);
    main.show();
    dialog.window->show();
    ASSERT_TRUE(pumpUntil(loop, [&] { return viewable(main.id()) && viewable(dialog.window->id()); }));
    ASSERT_TRUE(pumpUntil(loop, [&] { return main.paintCount() > 0 && dialog.window->paintCount() > 0; }));
    EXPECT_EQ(dialog.window->pixelWidth(), static_cast<int>(std::lround(300 * dialog.window->root().scale())));

    const std::string dialogX = std::to_string(xWindow(dialog.window->id()));
    ASSERT_TRUE(xdotool(loop, {"windowfocus", "--sync", dialogX}));
    const Rect field = dialog.input->bounds();
    ASSERT_TRUE(clickAt(loop, *dialog.window, {field.x + 20, field.y + 10}));
    ASSERT_TRUE(pumpUntil(loop, [&] { return dialog.window->root().focusedWidget() == dialog.input; }));
    ASSERT_TRUE(xdotool(loop, {"type", "--delay", "20", "hello"}));
    ASSERT_TRUE(pumpUntil(loop, [&] { return dialog.input->text() == "hello"; })) << dialog.input->text();
    ASSERT_TRUE(xdotool(loop, {"key", "ctrl+a", "BackSpace"}));
    ASSERT_TRUE(xdotool(loop, {"type", "--delay", "20", "Abc 12"}));
    ASSERT_TRUE(pumpUntil(loop, [&] { return dialog.input->text() == "Abc 12"; })) << dialog.input->text();
    ASSERT_TRUE(xdotool(loop, {"key", "Return"}));  // the default button, chosen from the text field
    ASSERT_TRUE(pumpUntil(loop, [&] { return !dialog.chosen.empty(); }));
    EXPECT_EQ(dialog.chosen, (std::vector<std::string>{"ok"}));

    // Tab leaves the input with a visible focus; Shift+Tab comes back and selects all.
    ASSERT_TRUE(xdotool(loop, {"key", "Tab"}));
    ASSERT_TRUE(pumpUntil(loop, [&] { return dialog.window->root().focusedWidget() != dialog.input; }));
    Widget* tabbed = dialog.window->root().focusedWidget();
    ASSERT_NE(tabbed, nullptr);
    EXPECT_TRUE(tabbed->focusVisible());
    ASSERT_TRUE(xdotool(loop, {"key", "shift+Tab"}));
    ASSERT_TRUE(pumpUntil(loop, [&] { return dialog.window->root().focusedWidget() == dialog.input; }));
    EXPECT_EQ(utf16ToUtf8(dialog.input->buffer().selectedText()), "Abc 12");

    // A still picture: focus on the frame (no caret), pointer away from every widget.
    dialog.window->root().setFocus(dialog.frame, 0);
    ASSERT_TRUE(parkPointer(loop));
    const int paints = dialog.window->paintCount();
    dialog.window->root().requestRedraw();
    ASSERT_TRUE(pumpUntil(loop, [&] { return dialog.window->paintCount() > paints; }));
    expectMatchesGolden(screenshot(dialog.window->id()), "gui-dialog@1.png");

    // The close control ends the dialog only.
    const Rect close = dialog.frame->controls().at(0)->bounds();
    ASSERT_TRUE(clickAt(loop, *dialog.window, {close.x + close.width / 2, close.y + close.height / 2}));
    ASSERT_TRUE(pumpUntil(loop, [&] { return dialog.window->id() == 0; }));
    for (int i = 0; i < 10; ++i) loop.step(10ms);
    EXPECT_FALSE(loop.quitRequested());

    const std::string mainX = std::to_string(xWindow(main.id()));
    ASSERT_TRUE(xdotool(loop, {"windowfocus", "--sync", mainX}));
    ASSERT_TRUE(clickAt(loop, main, {mainInput->bounds().x + 20, mainInput->bounds().y + 10}));
    ASSERT_TRUE(xdotool(loop, {"type", "--delay", "20", "still here"}));
    ASSERT_TRUE(pumpUntil(loop, [&] { return mainInput->text() == "still here"; })) << mainInput->text();

    // Closing the main window ends the loop.
    SDL_Event close_event{};
    close_event.type = SDL_WINDOWEVENT;
    close_event.window.event = SDL_WINDOWEVENT_CLOSE;
    close_event.window.windowID = main.id();
    SDL_PushEvent(&close_event);
    ASSERT_TRUE(pumpUntil(loop, [&] { return loop.quitRequested(); }));
    EXPECT_EQ(loop.quitCode(), 0);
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
    ASSERT_TRUE(pumpUntil(loop, [&] { return dialog.input->text() == "中"; })) << dialog.input->text();
    EXPECT_FALSE(dialog.input->composing());

    w.root().setFocus(dialog.frame, 0);
    ASSERT_TRUE(parkPointer(loop));
    const int paints = w.paintCount();
    w.root().requestRedraw();
    ASSERT_TRUE(pumpUntil(loop, [&] { return w.paintCount() > paints; }));
    dialog.input->setText("Abc 12");
    const int again = w.paintCount();
    w.root().requestRedraw();
    ASSERT_TRUE(pumpUntil(loop, [&] { return w.paintCount() > again; }));
    expectMatchesGolden(screenshot(w.id()), "gui-dialog@2.png");
    setUiScale(1.0);
}
