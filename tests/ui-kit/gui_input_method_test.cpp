// Input-method text in a host window under Xvfb: compositions of every length reach the
// focused text input whole, and the candidate window is told where the caret is.
#include "gui_support.hpp"
#include "ime_events.hpp"

#include "lumet/ui/event_loop.hpp"
#include "lumet/ui/flex_box.hpp"
#include "lumet/ui/host_window.hpp"
#include "lumet/ui/text.hpp"
#include "lumet/ui/text_input.hpp"

#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace ui_kit_gui_input_method_test {
namespace {

using namespace lumet::ui;
using velbra::uitest::pointAt;
using velbra::uitest::pumpUntil;
using velbra::uitest::pushEditing;
using velbra::uitest::pushText;
using velbra::uitest::repeatChinese;
using velbra::uitest::viewable;
using velbra::uitest::xdotool;
using velbra::uitest::xWindowName;

namespace {

struct InputWindow {
  std::unique_ptr<HostWindow> window;
  TextInput* input = nullptr;
};

InputWindow inputWindow(EventLoop& loop) {
  InputWindow out;
  out.window = std::make_unique<HostWindow>(
      loop, HostWindow::Options{"输入法", 360, 80, ThemeName::Light, 0, false});
  auto content = std::make_unique<Stack>();
  content->setPadding({10, 10, 10, 10});
  out.input = static_cast<TextInput*>(content->addChild(std::make_unique<TextInput>()));
  out.window->root().setContent(std::move(content));
  out.window->root().relayout();
  out.window->show();
  return out;
}

// The host put the candidate window at the caret: the caret rectangle in device pixels.
void expectAtCaret(HostWindow& w, TextInput& input) {
  ASSERT_TRUE(w.textInputRect().has_value());
  const Rect got = *w.textInputRect();
  const Rect caret = *input.caretRect();
  const double s = w.root().scale();
  EXPECT_EQ(got.x, std::lround(caret.x * s));
  EXPECT_EQ(got.y, std::lround(caret.y * s));
  EXPECT_EQ(got.width, 1);
  EXPECT_EQ(got.height, std::max(1L, std::lround(caret.height * s)));
}

}  // namespace

TEST(GuiInputMethod, CompositionsOfOneTenAndFortyCharactersReachTheInputWhole) {
  EventLoop loop;
  loop.setEventHandler(&dispatchWindowEvent);
  InputWindow iw = inputWindow(loop);
  HostWindow& w = *iw.window;
  TextInput* input = iw.input;
  EXPECT_TRUE(SDL_GetHintBoolean(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, SDL_FALSE));
  ASSERT_TRUE(pumpUntil(loop, [&] { return viewable(w.id()) && w.paintCount() > 0; }));
  w.root().setFocus(input, 0);
  int changes = 0;
  input->onChange = [&](const std::string&) { ++changes; };

  std::string committed;
  for (const int n : {1, 10, 40}) {
    SCOPED_TRACE(std::to_string(n) + " characters");
    const std::string text = repeatChinese(n);
    pushEditing(w.id(), text, n, -1);  // the cursor at the end, no clause
    ASSERT_TRUE(pumpUntil(loop, [&] {
      return utf16ToUtf8(input->displayText()) == committed + text;
    })) << utf16ToUtf8(input->displayText());
    EXPECT_TRUE(input->composing());
    expectAtCaret(w, *input);
    changes = 0;
    pushText(w.id(), text);
    pushEditing(w.id(), "", 0, 0);
    committed += text;
    ASSERT_TRUE(pumpUntil(loop, [&] { return input->text() == committed && !input->composing(); }))
        << input->text();
    EXPECT_EQ(changes, 1) << "the result, however SDL split it, is one edit";
    expectAtCaret(w, *input);
  }
}

// With a real input method (ui_kit.gui_ibus starts IBus with its pinyin engine): pinyin
// typed with xdotool builds a composition well past SDL's 32-byte buffer, which the input
// shows whole, and the space bar commits it, in pieces from SDL, as one edit.
TEST(GuiIbus, PinyinComposedPastTheEditBufferIsShownAndCommittedWhole) {
  if (!std::getenv("VELBRA_IBUS"))
    GTEST_SKIP() << "needs the IBus daemon that ui_kit.gui_ibus starts";
  EventLoop loop;
  loop.setEventHandler(&dispatchWindowEvent);
  InputWindow iw = inputWindow(loop);
  HostWindow& w = *iw.window;
  TextInput* input = iw.input;
  ASSERT_TRUE(pumpUntil(loop, [&] { return viewable(w.id()) && w.paintCount() > 0; }));
  ASSERT_TRUE(xdotool(loop, {"windowfocus", "--sync", xWindowName(w.id())}));
  const Rect field = input->bounds();
  ASSERT_TRUE(pointAt(loop, w, {field.x + 20, field.y + 10}, true));
  ASSERT_TRUE(pumpUntil(loop, [&] { return w.root().focusedWidget() == input; }));
  int changes = 0;
  input->onChange = [&](const std::string&) { ++changes; };

  // Sixteen characters once converted ("zhong guo ren min jie fang jun hai shi zhong guo
  // ren min de peng you"); SDL's pieces would hold ten at most.
  const std::string pinyin = "zhongguorenminjiefangjunhaishizhongguorenmindepengyou";
  std::size_t longest = 0;
  std::u16string last;
  const auto watch = [&] {
    if (input->composing()) {
      last = input->composition().text;
      longest = std::max(longest, last.size());
    }
  };
  // SDL waits 300 ms for IBus to take a key; one not answered in time (the engine's first key,
  // as it opens its phrase tables, took seconds on a loaded machine) it also types itself, though
  // IBus composes it all the same. Within a composition the toolkit leaves that text to IBus; the
  // first key, before any composition shows, cannot be told from one typed without an input
  // method: it goes alone, and once IBus shows it composed, a letter SDL typed for it (which came
  // before) is cleared. The rest follows into that composition.
  ASSERT_TRUE(xdotool(loop, {"key", pinyin.substr(0, 1)}));
  ASSERT_TRUE(pumpUntil(loop, [&] { return input->composing(); })) << input->text();
  input->setText("");
  ASSERT_TRUE(xdotool(loop, {"type", "--delay", "40", pinyin.substr(1)}));
  // SDL hands IBus the keys one by one: the composition is whole once its sixteen characters
  // are all converted (before the last syllable's keys it still shows pinyin letters).
  const auto converted = [](const std::u16string& t) {
    return std::all_of(t.begin(), t.end(), [](char16_t unit) { return unit >= 0x2E80; });
  };
  ASSERT_TRUE(pumpUntil(loop, [&] {
    watch();
    return last.size() >= 16 && converted(last);
  })) << utf16ToUtf8(last);
  EXPECT_TRUE(input->text().empty()) << input->text();
  changes = 0;
  EXPECT_GE(longest, 16u);
  EXPECT_EQ(input->displayText(), last);
  expectAtCaret(w, *input);

  ASSERT_TRUE(xdotool(loop, {"key", "space"}));
  ASSERT_TRUE(pumpUntil(loop, [&] { return !input->composing() && !input->text().empty(); }))
      << input->text();
  EXPECT_EQ(utf8ToUtf16(input->text()), last);
  EXPECT_EQ(changes, 1);
  for (const char16_t unit : utf8ToUtf16(input->text()))
    EXPECT_GE(unit, 0x2E80) << "converted to Chinese";
}

}  // namespace
}  // namespace ui_kit_gui_input_method_test
