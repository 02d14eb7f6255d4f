// The loop without a display: SDL's event queue only (SDL_VIDEODRIVER=dummy).
#include "ime_events.hpp"
#include "lumet/ui/event_loop.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ui_kit_event_loop_test {
namespace {

using namespace lumet::ui;
using namespace std::chrono_literals;
using velbra::uitest::pushEditing;
using velbra::uitest::pushText;
using velbra::uitest::repeatChinese;

TEST(EventLoop, PostsFromSeveralThreadsRunInOrderPerThread) {
  EventLoop loop;
  std::vector<std::pair<int, int>> seen;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) loop.post([&, t, i] { seen.emplace_back(t, i); });
    });
  for (auto& th : threads) th.join();
  for (int k = 0; k < 50 && seen.size() < 400; ++k) loop.step(10ms);
  ASSERT_EQ(seen.size(), 400u);
  int next[4] = {};
  for (auto [t, i] : seen) EXPECT_EQ(i, next[t]++) << "thread " << t;
}

TEST(EventLoop, APostDuringABatchRunsInALaterBatch) {
  EventLoop loop;
  int inner = 0;
  loop.post([&] { loop.post([&] { ++inner; }); });
  loop.step(0ms);
  EXPECT_EQ(inner, 0);
  loop.step(10ms);
  EXPECT_EQ(inner, 1);
}

TEST(EventLoop, TimersAreOneShotCancellableAndNeverReuseIds) {
  EventLoop loop;
  int fired = 0, cancelled = 0;
  const auto a = loop.startTimer(5ms, [&] { ++fired; });
  const auto b = loop.startTimer(5ms, [&] { ++cancelled; });
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_TRUE(loop.cancelTimer(b));
  EXPECT_FALSE(loop.cancelTimer(b));
  EXPECT_FALSE(loop.cancelTimer(77));
  const auto until = std::chrono::steady_clock::now() + 2s;
  while (fired == 0 && std::chrono::steady_clock::now() < until) loop.step(50ms);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(loop.cancelTimer(a));  // gone before its closure ran
  loop.step(20ms);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(loop.startTimer(1ms, [] {}), 3u);
}

TEST(EventLoop, BusyTimeCountsTheWorkAndLeavesTheWaitsOut) {
  EventLoop loop;
  EXPECT_EQ(loop.busyTime().count(), 0);
  // A closure that works for 30 ms: the step's busy time holds all of it.
  loop.post([] {
    const auto until = std::chrono::steady_clock::now() + 30ms;
    while (std::chrono::steady_clock::now() < until) {
    }
  });
  loop.step(0ms);
  const auto worked = loop.busyTime();
  EXPECT_GE(worked, 30ms);
  // A step that only waits for its timer adds little beside the 200 ms it waited.
  const auto started = std::chrono::steady_clock::now();
  bool fired = false;
  loop.startTimer(200ms, [&] { fired = true; });
  while (!fired) loop.step(1000ms);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_LT(loop.busyTime() - worked, waited - 150ms);
}

TEST(EventLoop, AThrowingClosureIsReportedAndTheBatchGoesOn) {
  EventLoop loop;
  std::vector<std::string> errors;
  loop.setErrorHandler([&](const std::string& e) { errors.push_back(e); });
  int after = 0;
  loop.post([] { throw std::runtime_error("boom"); });
  loop.post([&] { ++after; });
  loop.step(10ms);
  EXPECT_EQ(after, 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "boom");
}

TEST(EventLoop, DestructionDropsPendingWork) {
  auto ran = std::make_shared<int>(0);
  {
    EventLoop loop;
    loop.post([ran] { ++*ran; });
    loop.startTimer(0ms, [ran] { ++*ran; });
  }
  EventLoop next;
  next.step(10ms);
  EXPECT_EQ(*ran, 0);
}

TEST(EventLoop, QuitEndsRunAndNestedLoops) {
  EventLoop loop;
  bool done = false;
  loop.post([&] { done = true; });
  loop.runUntil(done);
  EXPECT_TRUE(done);
  loop.post([&] { loop.quit(3); });
  EXPECT_EQ(loop.run(), 3);
  bool never = false;
  loop.runUntil(never);  // leaves at once: quit stays set
  EXPECT_TRUE(loop.quitRequested());
}

TEST(EventLoop, KeyEventsBecomeKeysAndCharacters) {
  EventLoop loop;
  std::vector<WindowEvent> got;
  loop.setEventHandler([&](const WindowEvent& e) { got.push_back(e); });
  auto push = [](Uint32 type, SDL_Scancode sc, SDL_Keycode sym, Uint16 mod) {
    SDL_Event ev{};
    ev.type = type;
    ev.key.windowID = 7;
    ev.key.keysym.scancode = sc;
    ev.key.keysym.sym = sym;
    ev.key.keysym.mod = mod;
    ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&ev);
  };
  push(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL);
  push(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL);
  push(SDL_KEYDOWN, SDL_SCANCODE_F, SDLK_f, KMOD_LALT);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = 7;
  SDL_strlcpy(text.text.text, "a\xF0\x9F\x98\x80", sizeof text.text.text);
  SDL_PushEvent(&text);
  loop.step(10ms);
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[0].kind, WindowEventKind::KeyDown);
  EXPECT_EQ(got[0].vk, 'A');
  EXPECT_EQ(got[0].scan, 0x1E);
  EXPECT_EQ(got[0].modifiers, kModCtrl);
  EXPECT_EQ(got[0].window, 7u);
  EXPECT_EQ(got[1].kind, WindowEventKind::Char);
  EXPECT_EQ(got[1].character, 1u);  // Ctrl+A
  EXPECT_EQ(got[2].kind, WindowEventKind::KeyUp);
  EXPECT_EQ(got[3].kind, WindowEventKind::KeyDown);
  EXPECT_TRUE(got[3].system);  // Alt+F: a system key, and no character
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[4].character, u'a');
  EXPECT_EQ(got[5].character, 0x1F600u);
}

TEST(EventLoop, InputMethodSequences) {
  EventLoop loop;
  std::vector<WindowEvent> got;
  loop.setEventHandler([&](const WindowEvent& e) { got.push_back(e); });
  auto edit = [](const char* text, int start, int length) {
    SDL_Event ev{};
    ev.type = SDL_TEXTEDITING;
    ev.edit.windowID = 3;
    SDL_strlcpy(ev.edit.text, text, sizeof ev.edit.text);
    ev.edit.start = start;
    ev.edit.length = length;
    SDL_PushEvent(&ev);
  };
  edit("\xF0\x9F\x98\x80zhong", 1, 3);  // cursor and clause in code points
  loop.step(10ms);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, WindowEventKind::ImeComposition);
  EXPECT_EQ(got[0].start, 2);  // in UTF-16 units: the emoji counts 2
  EXPECT_EQ(got[0].length, 3);
  got.clear();
  // The end and the commit in one batch: the commit is the composition's result and the
  // end comes after the batch.
  edit("", 0, 0);
  SDL_Event commit{};
  commit.type = SDL_TEXTINPUT;
  commit.text.windowID = 3;
  SDL_strlcpy(commit.text.text, "中", sizeof commit.text.text);
  SDL_PushEvent(&commit);
  loop.step(10ms);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, WindowEventKind::ImeCommit);
  EXPECT_EQ(got[0].text, "中");
  EXPECT_EQ(got[1].kind, WindowEventKind::ImeEnd);
}

// Compositions of 1, 10 and 40 Chinese characters (3, 30 and 120 bytes) arrive whole, with
// cursor and target clause in UTF-16 units; the result, split by SDL into pieces, is one commit.
TEST(EventLoop, CompositionsLongerThanSdlsEditBufferArriveWhole) {
  EventLoop loop;
  std::vector<WindowEvent> got;
  loop.setEventHandler([&](const WindowEvent& e) { got.push_back(e); });
  for (const int n : {1, 10, 40}) {
    SCOPED_TRACE(std::to_string(n) + " characters");
    got.clear();
    const std::string text = repeatChinese(n);
    pushEditing(4, text, n / 2, n - n / 2);
    loop.step(10ms);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, WindowEventKind::ImeComposition);
    EXPECT_EQ(got[0].window, 4u);
    EXPECT_EQ(got[0].text, text);
    EXPECT_EQ(got[0].start, n / 2);
    EXPECT_EQ(got[0].length, n - n / 2);
    // The input method sends the result first and hides its pre-edit text after.
    got.clear();
    pushText(4, text);
    pushEditing(4, "", 0, 0);
    loop.step(10ms);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, WindowEventKind::ImeCommit);
    EXPECT_EQ(got[0].text, text);
    EXPECT_EQ(got[1].kind, WindowEventKind::ImeEnd);
  }
  // With no composition open, typed text is characters again.
  got.clear();
  pushText(4, "ab");
  loop.step(10ms);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, WindowEventKind::Char);
  EXPECT_EQ(got[1].character, u'b');
}

// SDL passes a key on when the input method has not answered it within 300 ms (a loaded
// machine) and types it itself, though the input method composes it all the same: within a
// composition that text is the input method's, neither a result nor characters. Without one,
// a key and its text are typing.
TEST(EventLoop, TextSdlTypesForAKeyWithinACompositionIsLeftToTheInputMethod) {
  EventLoop loop;
  std::vector<WindowEvent> got;
  loop.setEventHandler([&](const WindowEvent& e) { got.push_back(e); });
  const auto keyWithText = [](const char* text, SDL_Keycode sym, SDL_Scancode scancode) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = 6;
    key.key.state = SDL_PRESSED;
    key.key.keysym.sym = sym;
    key.key.keysym.scancode = scancode;
    SDL_PushEvent(&key);
    pushText(6, text);
  };
  pushEditing(6, "zh", 2, -1);
  loop.step(10ms);
  got.clear();
  keyWithText("o", SDLK_o, SDL_SCANCODE_O);
  pushEditing(6, "zho", 3, -1);  // the input method's late answer
  loop.step(10ms);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, WindowEventKind::KeyDown);
  EXPECT_EQ(got[1].kind, WindowEventKind::ImeComposition);
  EXPECT_EQ(got[1].text, "zho");

  // The result, which comes without a key of its own, still ends the composition.
  got.clear();
  pushText(6, "中");
  pushEditing(6, "", 0, 0);
  loop.step(10ms);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, WindowEventKind::ImeCommit);
  EXPECT_EQ(got[0].text, "中");
  EXPECT_EQ(got[1].kind, WindowEventKind::ImeEnd);

  got.clear();
  keyWithText("a", SDLK_a, SDL_SCANCODE_A);
  loop.step(10ms);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, WindowEventKind::KeyDown);
  EXPECT_EQ(got[1].kind, WindowEventKind::Char);
  EXPECT_EQ(got[1].character, u'a');
}

// A composition that ends and a new one that starts in one batch: the new one stays open.
TEST(EventLoop, ANewCompositionAfterAnEndInOneBatchStaysOpen) {
  EventLoop loop;
  std::vector<WindowEvent> got;
  loop.setEventHandler([&](const WindowEvent& e) { got.push_back(e); });
  pushEditing(5, "ni", 2, -1);
  loop.step(10ms);
  got.clear();
  pushText(5, "你");
  pushEditing(5, "", 0, 0);
  pushEditing(5, "hao", 3, -1);  // no clause: cursor only
  loop.step(10ms);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, WindowEventKind::ImeCommit);
  EXPECT_EQ(got[0].text, "你");
  EXPECT_EQ(got[1].kind, WindowEventKind::ImeComposition);
  EXPECT_EQ(got[1].text, "hao");
  EXPECT_EQ(got[1].start, 3);
  EXPECT_EQ(got[1].length, 0);
}

}  // namespace
}  // namespace ui_kit_event_loop_test
