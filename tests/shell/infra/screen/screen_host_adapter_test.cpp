// The screen host adapter over a recording input controller, a hand-fed frame source and
// hand-run timers: raw keys in the two capture modes with shortcuts, frames and the capture end,
// gamepad polls, point mapping; the mouse gestures under Xvfb (relative mode needs X); and the
// presenting of frames from the real frame slot on a fake clock.
#include "velbra/shell/infra/screen/screen_host_adapter.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gl_harness.hpp"
#include "lumet/ui/event_loop.hpp"
#include "screen_frames.hpp"
#include "velbra/shell/infra/latest_frame_slot.hpp"
#include "velbra/shell/infra/screen/raw_input_capture.hpp"
#include "velbra/shell/platform/ui_thread.hpp"

namespace {

using namespace velbra::win32;
using infra::ScreenHostAdapter;
using lumet::ui::WindowEvent;
using lumet::ui::WindowEventKind;

struct Recorder : contracts::ScreenInput {
  std::vector<std::string> log;
  std::vector<std::vector<contracts::GamepadState>> polls;
  void key(std::string_view code, bool down) override {
    log.push_back(std::string(down ? "+" : "-") + std::string(code));
  }
  void releaseKeys() override { log.push_back("releaseKeys"); }
  void pointerMotion(int kind, double dx, double dy, std::uint32_t held, double wheel) override {
    log.push_back("motion " + std::to_string(kind) + " " + std::to_string(dx) + " " +
                  std::to_string(dy) + " " + std::to_string(held) + " " + std::to_string(wheel));
  }
  void pointerLeave(std::uint32_t held) override { log.push_back("leave " + std::to_string(held)); }
  void gamepads(const std::vector<contracts::GamepadState>& pads) override {
    polls.push_back(pads);
  }
  void disconnectGamepads() override { log.push_back("disconnectGamepads"); }
};

struct Frames : contracts::FrameSource {
  std::vector<contracts::ScreenFrame> queue;
  std::function<void()> handler;
  bool takeFrame(contracts::ScreenFrame& frame) override {
    if (queue.empty()) return false;
    std::swap(frame, queue.front());
    queue.erase(queue.begin());
    return true;
  }
  void setFrameHandler(std::function<void()> h) override { handler = std::move(h); }
  contracts::FrameStatistics statistics() const override { return {7, 5, 1}; }
};

struct Timers : infra::ScreenTimers {
  std::map<std::uint32_t, std::function<void()>> armed;
  std::uint32_t next = 1;
  std::vector<std::uint32_t> delays;
  std::uint32_t startTimer(std::uint32_t delay, std::function<void()> closure) override {
    delays.push_back(delay);
    armed[next] = std::move(closure);
    return next++;
  }
  void cancelTimer(std::uint32_t id) override { armed.erase(id); }
  void fireAll() {
    auto now = std::move(armed);
    armed.clear();
    for (auto& [id, f] : now) f();
  }
};

constexpr lumet::ui::WindowId kWindow = 7;

// The adapter over a surfaceless context with its recording neighbours.
struct AdapterRig {
  bool open(lumet::ui::WindowId window) {
    surface = std::make_unique<screen_test::EglSurface>(640, 480);
    if (!surface->ok()) return false;
    adapter =
        std::make_unique<ScreenHostAdapter>(*surface, window, frames, input, timers,
                                            [this](const std::string& m) { errors.push_back(m); });
    return true;
  }
  void close() {
    adapter.reset();
    surface.reset();
  }
  Recorder input;
  Frames frames;
  Timers timers;
  std::vector<std::string> errors;
  std::unique_ptr<screen_test::EglSurface> surface;
  std::unique_ptr<ScreenHostAdapter> adapter;
};

WindowEvent keyEvent(int scan, bool down, bool extended = false, int vk = 0) {
  WindowEvent e;
  e.kind = down ? WindowEventKind::KeyDown : WindowEventKind::KeyUp;
  e.window = kWindow;
  e.scan = scan;
  e.extended = extended;
  e.vk = vk;
  return e;
}

class ScreenHostAdapterTest : public ::testing::Test, protected AdapterRig {
 protected:
  void SetUp() override {
    if (!open(kWindow)) GTEST_SKIP() << "no surfaceless EGL context with GL 3.3 core";
  }
  void TearDown() override { close(); }
  void press(int scan, bool extended = false, int vk = 0) {
    adapter->handleRawInput(keyEvent(scan, true, extended, vk));
  }
  void release(int scan, bool extended = false, int vk = 0) {
    adapter->handleRawInput(keyEvent(scan, false, extended, vk));
  }
};

// Scan codes: 0x1E A, 0x0F Tab, 0x01 Escape, 0x3B F1, 0x1D ControlLeft, 0x38 AltLeft, 0x2A
// ShiftLeft.
TEST_F(ScreenHostAdapterTest, KeyboardModeOneLeavesSystemKeysToTheWindow) {
  adapter->setKeyboardCapture(1);
  EXPECT_FALSE(adapter->handleRawInput(keyEvent(0x1E, true))) << "the toolkit sees keys in mode 1";
  release(0x1E);
  for (int scan : {0x0F, 0x01, 0x3B}) {
    press(scan);
    release(scan);
  }
  press(0x1D);  // Control held: a chord stays with the window on key down
  press(0x1E);
  release(0x1E);
  release(0x1D);
  EXPECT_EQ(input.log, (std::vector<std::string>{"+KeyA", "-KeyA", "-Tab", "-Escape", "-F1",
                                                 "+ControlLeft", "-KeyA", "-ControlLeft"}));
  input.log.clear();
  adapter->setKeyboardCapture(0);
  EXPECT_EQ(input.log, std::vector<std::string>{"releaseKeys"});
  press(0x1E);
  EXPECT_EQ(input.log.size(), 1u) << "nothing reaches the machine without capture";
}

TEST_F(ScreenHostAdapterTest, KeyboardModeTwoTakesEverythingButShortcuts) {
  std::vector<std::pair<int, std::uint32_t>> asked;
  adapter->setShortcutHandler([&](int vk, std::uint32_t flags) {
    asked.emplace_back(vk, flags);
    return vk == 'S';  // Ctrl+S is the shell's; Ctrl+D is not
  });
  adapter->setKeyboardCapture(2);
  EXPECT_TRUE(adapter->handleRawInput(keyEvent(0x0F, true)))
      << "the toolkit sees no keys in mode 2";
  WindowEvent text;
  text.kind = WindowEventKind::Char;
  text.window = kWindow;
  text.character = 'a';
  EXPECT_TRUE(adapter->handleRawInput(text));
  release(0x0F);
  press(0x1D);
  press(0x2A);
  press(0x1F, false, 'S');  // S: taken with its repeat and release
  press(0x1F, false, 'S');
  release(0x1F, false, 'S');
  press(0x20, false, 'D');  // D: refused, so sent
  release(0x20, false, 'D');
  release(0x2A);
  release(0x1D);
  // Key codes 0 and 0xFF never arrive.
  press(0);
  press(0xFF);
  EXPECT_EQ(input.log, (std::vector<std::string>{"+Tab", "-Tab", "+ControlLeft", "+ShiftLeft",
                                                 "+KeyD", "-KeyD", "-ShiftLeft", "-ControlLeft"}));
  EXPECT_EQ(asked, (std::vector<std::pair<int, std::uint32_t>>{{'S', 3}, {'D', 3}}));
}

// The keys a learning machine's keyboard takes: F10 and Alt pressed alone are its own keys, and
// so is a letter typed after Alt was let go; only a letter with Alt held is a chord for the shell.
TEST_F(ScreenHostAdapterTest, KeyboardModeTwoGivesF10AndALoneAltToTheMachine) {
  std::vector<std::pair<int, std::uint32_t>> asked;
  adapter->setShortcutHandler([&](int vk, std::uint32_t flags) {
    asked.emplace_back(vk, flags);
    return vk == 'M' && flags == 4;  // Alt+M opens a menu
  });
  adapter->setKeyboardCapture(2);
  const struct {
    const char* what;
    std::vector<std::pair<int, bool>> keys;  // scan code, down
    std::vector<std::string> machine;
    std::vector<std::pair<int, std::uint32_t>> asked;
  } cases[] = {
      {"F10", {{0x44, true}, {0x44, false}}, {"+F10", "-F10"}, {}},
      {"Alt, then M",
       {{0x38, true}, {0x38, false}, {0x32, true}, {0x32, false}},
       {"+AltLeft", "-AltLeft", "+KeyM", "-KeyM"},
       {}},
      {"Alt+M",
       {{0x38, true}, {0x32, true}, {0x32, false}, {0x38, false}},
       {"+AltLeft", "-AltLeft"},
       {{'M', 4}}},
      {"Alt+F10",
       {{0x38, true}, {0x44, true}, {0x44, false}, {0x38, false}},
       {"+AltLeft", "+F10", "-F10", "-AltLeft"},
       {{121, 4}}},
  };
  for (const auto& c : cases) {
    input.log.clear();
    asked.clear();
    for (const auto& [scan, down] : c.keys) {
      const int vk = scan == 0x32 ? 'M' : scan == 0x44 ? 121 : scan == 0x38 ? 18 : 0;
      EXPECT_TRUE(adapter->handleRawInput(keyEvent(scan, down, false, vk))) << c.what;
    }
    EXPECT_EQ(input.log, c.machine) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
  }
}

TEST_F(ScreenHostAdapterTest, KeyboardCaptureFailureIsReported) {
  infra::RawInputCapture::failNextRegistrationForTesting(1);
  adapter->setKeyboardCapture(2);
  EXPECT_EQ(errors, std::vector<std::string>{"设置键盘采集方式失败"});
  EXPECT_FALSE(adapter->rawInput().keyboardRegistered());
  adapter->setKeyboardCapture(2);
  EXPECT_TRUE(adapter->rawInput().keyboardExclusive());
}

TEST_F(ScreenHostAdapterTest, FramesAreDrawnAndThirtyFlaggedFramesEndTheCapture) {
  adapter->setBounds({0, 0, 640, 480});
  adapter->setPictureVisible(true);
  int ends = 0;
  adapter->setCaptureEndHandler([&] { ++ends; });
  adapter->setLatencyRecording(true);
  const screen_test::Frame pattern = screen_test::testPattern();
  auto push = [&](bool flag) {
    contracts::ScreenFrame f;
    f.width = pattern.width, f.height = pattern.height, f.pixels = pattern.pixels, f.flag = flag;
    f.publishedAt = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    frames.queue.push_back(std::move(f));
    frames.handler();
  };
  const int before = surface->requests();
  for (int i = 0; i < 29; ++i) push(true);
  push(false);  // the run is broken
  for (int i = 0; i < 40; ++i) push(true);
  EXPECT_EQ(ends, 1);
  frames.handler();  // nothing new: nothing drawn
  EXPECT_EQ(surface->requests(), before + 70);
  EXPECT_EQ(adapter->latencySummary().count, 70u);
  EXPECT_GE(adapter->latencySummary().maxMs, adapter->latencySummary().p95Ms);
  surface->composite(adapter->renderer());
  EXPECT_EQ(adapter->renderer().lastProgram(), infra::ScreenProgram::Plain);
  EXPECT_EQ(adapter->frameStatistics().published, 7u);
}

// The window makes its GL context again at its first show when its size changed since it was
// made, and after a graphics reset. The widget sends its overlay (the "no machine" card) only
// when that changes, so the adapter puts the last one back itself; a cleared one stays away.
TEST_F(ScreenHostAdapterTest, TheOverlayOutlivesARebuiltContext) {
  adapter->setBounds({0, 0, 640, 480});
  std::vector<std::uint8_t> overlay(640 * 480 * 4, 0);
  overlay[(10 * 640 + 10) * 4 + 1] = 255,
                                overlay[(10 * 640 + 10) * 4 + 3] = 255;  // opaque green (BGRA)
  adapter->setOverlay(overlay.data(), 640, 480, {}, 0);
  const auto greenAt = [&] {
    surface->composite(adapter->renderer());
    const screen_test::Picture picture = surface->read();
    const std::uint8_t* p = picture.at(10, 10);
    return p[0] == 0 && p[1] == 255 && p[2] == 0;
  };
  ASSERT_TRUE(greenAt());
  adapter->contextRebuilt();
  EXPECT_TRUE(greenAt()) << "the overlay was lost with the context";
  EXPECT_EQ(adapter->renderer().rebuilds(), 1);

  adapter->setOverlay(nullptr, 0, 0, {}, 0);
  adapter->contextRebuilt();
  EXPECT_FALSE(greenAt()) << "a cleared overlay came back";
}

TEST_F(ScreenHostAdapterTest, GamepadsArePolledEverySixteenMilliseconds) {
  ASSERT_EQ(timers.armed.size(), 1u);
  timers.fireAll();
  timers.fireAll();
  EXPECT_EQ(input.polls.size(), 2u) << "an empty list is handed over too";
  EXPECT_EQ(timers.delays, (std::vector<std::uint32_t>{16, 16, 16}));
  adapter.reset();
  EXPECT_TRUE(timers.armed.empty()) << "the pending poll is cancelled";
  EXPECT_EQ(input.log, (std::vector<std::string>{"releaseKeys", "disconnectGamepads"}));
  EXPECT_FALSE(frames.handler);
}

TEST_F(ScreenHostAdapterTest, MapToPictureAndAspect) {
  EXPECT_FALSE(adapter->mapToPicture(10, 10).valid) << "a screen of zero size";
  adapter->setBounds({0, 0, 640, 480});
  adapter->setDisplay(0, 2, 1, 0, 0);  // stretched, 8 lines hidden at each edge
  EXPECT_DOUBLE_EQ(adapter->pictureAspect(), 4.0 / 3.0);
  contracts::PicturePoint p = adapter->mapToPicture(320, 240);
  EXPECT_TRUE(p.valid);
  EXPECT_DOUBLE_EQ(p.x, 128);
  EXPECT_DOUBLE_EQ(p.y, 120);
  p = adapter->mapToPicture(-10, 500);  // not clamped
  EXPECT_DOUBLE_EQ(p.x, -4);
  EXPECT_DOUBLE_EQ(p.y, 241.33);  // 500 / 480 x 224 + 8, to hundredths
  adapter->setDisplay(1, 0, 1, 0, 1);
  EXPECT_DOUBLE_EQ(adapter->pictureAspect(), 256.0 * 8 / 7 / 240);
}

TEST_F(ScreenHostAdapterTest, MouseCaptureNeedsAScreenAndReportsRefusal) {
  EXPECT_FALSE(adapter->setMouseCapture(true)) << "no screen yet";
  EXPECT_TRUE(errors.empty());
  adapter->setBounds({0, 0, 640, 480});
  infra::RawInputCapture::failNextRegistrationForTesting(1);
  EXPECT_FALSE(adapter->setMouseCapture(true));
  EXPECT_EQ(errors, std::vector<std::string>{"开启鼠标捕获失败"});
}

// Under Xvfb: relative mode on a real window; SDL's mouse events reach the capture alone.
}  // namespace

namespace velbra::screen_test {
// In a unit of its own: an X button event of that server time, as SDL passes it on before its own.
void pushServerButton(unsigned button, bool down, std::uint32_t time);
}  // namespace velbra::screen_test

namespace {

using velbra::screen_test::pushServerButton;

class GuiMouseCapture : public ::testing::Test, protected AdapterRig {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("capture", 0, 0, 640, 480, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    if (!open(SDL_GetWindowID(window))) GTEST_SKIP() << "no surfaceless EGL context";
    adapter->setBounds({0, 0, 512, 480});
    adapter->setDisplay(0, 2, 1, 0,
                        1);  // 256 x 240 stretched over 512 x 480: half a pixel per unit
  }
  void TearDown() override {
    close();
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  void pushButton(Uint8 button, bool down) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(window);
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
  }
  void pushMotion(int dx, int dy) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window);
    e.motion.xrel = dx, e.motion.yrel = dy;
    SDL_PushEvent(&e);
  }
  void pushWheel(float y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(window);
    e.wheel.preciseY = y;
    e.wheel.y = static_cast<Sint32>(y);
    SDL_PushEvent(&e);
  }
  SDL_Window* window = nullptr;
};

TEST_F(GuiMouseCapture, MotionButtonsWheelAndGestures) {
  std::vector<std::string> commands;
  adapter->setCommandHandler([&](const std::string& c) {
    commands.push_back(c);
    return true;
  });
  ASSERT_TRUE(adapter->setMouseCapture(true)) << (errors.empty() ? "" : errors[0]);
  EXPECT_TRUE(SDL_GetRelativeMouseMode());
  EXPECT_TRUE(adapter->setMouseCapture(true)) << "twice is once";
  pushMotion(10, -4);
  pushButton(SDL_BUTTON_LEFT, true);
  pushWheel(0.5f);
  pushButton(SDL_BUTTON_MIDDLE, true);  // taken by the gesture: neither press nor release sent
  pushMotion(2, 2);
  pushButton(SDL_BUTTON_MIDDLE, false);
  pushButton(SDL_BUTTON_LEFT, false);
  // Three right presses in a row: the first two are a double click, the third starts again.
  for (int i = 0; i < 3; ++i) {
    pushButton(SDL_BUTTON_RIGHT, true);
    pushButton(SDL_BUTTON_RIGHT, false);
  }
  SDL_PumpEvents();
  EXPECT_EQ(commands, (std::vector<std::string>{"MiddleClick", "RightDoubleClick"}));
  EXPECT_EQ(input.log, (std::vector<std::string>{
                           "motion 0 5.000000 -2.000000 0 0.000000",
                           "motion 1 0.000000 0.000000 1 0.000000",
                           "motion 3 0.000000 0.000000 1 -0.500000",
                           "motion 0 1.000000 1.000000 1 0.000000",  // middle held but not reported
                           "motion 2 0.000000 0.000000 0 0.000000",
                           "motion 1 0.000000 0.000000 2 0.000000",
                           "motion 2 0.000000 0.000000 0 0.000000",
                           "motion 1 0.000000 0.000000 2 0.000000",
                           "motion 2 0.000000 0.000000 0 0.000000",
                       }));
  // The toolkit gets none of the captured mouse's events.
  WindowEvent move;
  move.kind = WindowEventKind::MouseMove;
  move.window = SDL_GetWindowID(window);
  EXPECT_TRUE(adapter->handleRawInput(move));

  input.log.clear();
  EXPECT_FALSE(adapter->setMouseCapture(false));
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  EXPECT_EQ(input.log, std::vector<std::string>{"leave 0"});
  // Held buttons start again from none at every change.
  ASSERT_TRUE(adapter->setMouseCapture(true));
  pushButton(SDL_BUTTON_LEFT, false);
  pushMotion(0, 2);
  SDL_PumpEvents();
  EXPECT_EQ(input.log.back(), "motion 0 0.000000 1.000000 0 0.000000");
  EXPECT_FALSE(adapter->handleRawInput(WindowEvent{}));

  // The double click that frees the mouse is still the capture's: the window's own copy of that
  // press, queued before the capture ended, must not reach the picture and capture it again.
  adapter->setCommandHandler([&](const std::string& c) {
    if (c == "RightDoubleClick") adapter->setMouseCapture(false);
    return true;
  });
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  pushButton(SDL_BUTTON_RIGHT, true);
  ASSERT_TRUE(SDL_GetRelativeMouseMode()) << "one press is no double click";
  pushButton(SDL_BUTTON_RIGHT, false);
  pushButton(SDL_BUTTON_RIGHT, true);
  ASSERT_FALSE(SDL_GetRelativeMouseMode()) << "the second press ended the capture";
  SDL_Event queued[8];
  const int n = SDL_PeepEvents(queued, 8, SDL_GETEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP);
  ASSERT_EQ(n, 3);

  WindowEvent press;
  press.kind = WindowEventKind::MouseDown;
  press.window = SDL_GetWindowID(window);
  press.button = 2;
  press.time = queued[2].button.timestamp;
  EXPECT_TRUE(adapter->handleRawInput(press)) << "the ending press is swallowed";
  WindowEvent first = press;
  first.time = queued[0].button.timestamp;
  EXPECT_TRUE(adapter->handleRawInput(first));
  WindowEvent later = press;
  later.time = press.time + 1;
  EXPECT_FALSE(adapter->handleRawInput(later)) << "a press after the capture is the window's";
  later.kind = WindowEventKind::MouseUp;
  EXPECT_FALSE(adapter->handleRawInput(later));

  {
    // A right double click is judged by when its presses happened on the X server, not by when the
    // program read them: busy between the two (a slow frame, a machine short of cores), it read a
    // quick double click as two single presses and the pointer stayed captured.
    struct Case {
      const char* what;
      std::uint32_t serverGap;  // ms between the presses on the server's clock
      bool readApart;           // the second read 600 ms after the first
      bool doubled;
    };
    const Case cases[] = {
        {"quick presses read together", 100, false, true},
        {"quick presses read far apart", 100, true, true},
        {"slow presses read together", 600, false, false},
    };
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    adapter->setCommandHandler([&](const std::string& c) {
      commands.push_back(c);
      return true;
    });
    std::uint32_t base = 100000;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      commands.clear();
      ASSERT_TRUE(adapter->setMouseCapture(true)) << (errors.empty() ? "" : errors[0]);
      const auto click = [&](std::uint32_t at) {
        pushServerButton(3, true, at);
        pushButton(SDL_BUTTON_RIGHT, true);
        pushServerButton(3, false, at + 20);
        pushButton(SDL_BUTTON_RIGHT, false);
      };
      click(base);
      const std::uint32_t firstRead = SDL_GetTicks();
      while (c.readApart && SDL_GetTicks() - firstRead < 600) SDL_Delay(10);
      click(base + c.serverGap);
      EXPECT_EQ(commands, c.doubled ? std::vector<std::string>{"RightDoubleClick"}
                                    : std::vector<std::string>{});
      adapter->setMouseCapture(false);
      base += 10000;
    }
    // A press SDL made of no X event of its own (a wheel notch's X event before it) is judged
    // by the program's clock, never against a server time.
    commands.clear();
    ASSERT_TRUE(adapter->setMouseCapture(true));
    pushServerButton(3, true, base);
    pushButton(SDL_BUTTON_RIGHT, true);
    pushButton(SDL_BUTTON_RIGHT, false);
    pushServerButton(4, true, base + 50);
    pushButton(SDL_BUTTON_RIGHT, true);
    EXPECT_EQ(commands, std::vector<std::string>{}) << "a server time and a read time compared";
    pushButton(SDL_BUTTON_RIGHT, false);
    pushButton(SDL_BUTTON_RIGHT, true);
    EXPECT_EQ(commands, std::vector<std::string>{"RightDoubleClick"}) << "two read times compared";
    adapter->setMouseCapture(false);
  }
}

}  // namespace

namespace presenting {

// Timers on a fake clock: each armed closure fires at its deadline, in deadline order.
struct ClockTimers : infra::ScreenTimers {
  double now = 0;  // ms
  std::map<std::uint32_t, std::pair<double, std::function<void()>>> armed;
  std::uint32_t next = 1;
  std::uint32_t startTimer(std::uint32_t delay, std::function<void()> closure) override {
    armed[next] = {now + delay, std::move(closure)};
    return next++;
  }
  void cancelTimer(std::uint32_t id) override { armed.erase(id); }
  double earliest() const {
    double t = 1e300;
    for (const auto& [id, timer] : armed) t = std::min(t, timer.first);
    return t;
  }
  void fireEarliest() {
    auto it = std::min_element(armed.begin(), armed.end(), [](const auto& a, const auto& b) {
      return a.second.first < b.second.first;
    });
    auto closure = std::move(it->second.second);
    armed.erase(it);
    closure();
  }
};

struct Timeline {
  const char* name;
  double choreEveryMs;  // other work of the UI thread (0: none) ...
  double choreCostMs;   // ... and how long it keeps the thread from the frames
  bool dropsExpected;
};

// The simulation publishes a frame every 16.64 ms into the real frame slot; the UI thread takes
// the slot's wake-ups whenever it is free, and meanwhile runs the gamepad poll every 16 ms and
// other chores. Every frame it takes is presented exactly once, timers and chores present
// nothing, and no frame is lost unless the thread was kept away for longer than a frame.
TEST(ScreenPresenting, EachPublishedFrameIsPresentedOnceWhateverTheTimersDo) {
  const Timeline timelines[] = {
      {"frames and the gamepad poll only", 0, 0, false},
      {"a 4 ms chore every 5 ms", 5, 4, false},
      {"a 12 ms chore every 50 ms", 50, 12, false},
      {"a 40 ms stall every 500 ms", 500, 40, true},
  };
  constexpr double kPeriodMs = 1000.0 / 60.0988;
  constexpr int kFrames = 600;
  for (const Timeline& t : timelines) {
    SCOPED_TRACE(t.name);
    lumet::ui::EventLoop loop;
    platform::UiThread ui(loop);
    infra::LatestFrameSlot slot(ui);
    ClockTimers timers;
    Recorder input;
    screen_test::EglSurface surface(320, 240);
    if (!surface.ok()) GTEST_SKIP() << "no surfaceless EGL context with GL 3.3 core";
    ScreenHostAdapter adapter(surface, kWindow, slot, input, timers, [](const std::string&) {});
    adapter.setBounds({0, 0, 320, 240});
    adapter.setPictureVisible(true);
    const std::vector<std::uint32_t> pixels(16 * 16, 0xFF204080u);

    int published = 0, uiMoves = 0;
    bool wakePending = false;
    double wokenAt = 0, uiFree = 0, nextChore = t.choreEveryMs;
    int requests = surface.requests();
    int wrongPresents = 0, timerPresents = 0;
    double firstWrong = 0, firstTimerPresent = 0;
    while (published < kFrames || wakePending) {
      double uiAt = std::min(wakePending ? wokenAt : 1e300, timers.earliest());
      if (t.choreEveryMs > 0) uiAt = std::min(uiAt, nextChore);
      uiAt = std::max(uiAt, uiFree);
      const double publishAt = published * kPeriodMs;
      if (published < kFrames && publishAt <= uiAt) {
        timers.now = publishAt;
        slot.publish(16, 16, static_cast<std::uint64_t>(published) + 1, pixels.data(), false);
        if (!wakePending) wakePending = true, wokenAt = publishAt;
        ++published;
        continue;
      }
      timers.now = uiAt;
      ++uiMoves;
      if (wakePending && wokenAt <= uiAt) {
        const auto taken = slot.statistics().consumed;
        loop.step(std::chrono::milliseconds(0));
        wakePending = false;
        const auto now = slot.statistics().consumed;
        if (surface.requests() - requests != static_cast<int>(now - taken) && wrongPresents++ == 0)
          firstWrong = uiAt;
      } else if (timers.earliest() <= uiAt) {
        timers.fireEarliest();
        if (surface.requests() != requests && timerPresents++ == 0) firstTimerPresent = uiAt;
      } else {
        uiFree = uiAt + t.choreCostMs;
        nextChore += t.choreEveryMs;
      }
      requests = surface.requests();
    }
    EXPECT_EQ(wrongPresents, 0) << "wake-ups that did not present each frame taken once, first at "
                                << firstWrong << " ms";
    EXPECT_EQ(timerPresents, 0) << "timers that presented, first at " << firstTimerPresent << " ms";
    const contracts::FrameStatistics stats = slot.statistics();
    EXPECT_EQ(stats.published, static_cast<std::uint64_t>(kFrames));
    EXPECT_EQ(stats.consumed + stats.dropped, stats.published)
        << "every frame was taken or replaced";
    if (t.dropsExpected)
      EXPECT_GT(stats.dropped, 0u);
    else
      EXPECT_EQ(stats.dropped, 0u)
          << "frames lost although the thread was never away for a whole frame";
    EXPECT_GT(input.polls.size(), 500u) << "the poll ran meanwhile";
    EXPECT_GT(uiMoves, kFrames);
  }
}

}  // namespace presenting
