// The UI thread's cost per emulated frame with a game running at 60 frames a second and the
// shell's panels open: the main window (chrome, screen widget with the FPS counter, the media
// panel polling every 500 ms and showing the tape's time, a status item that blinks) over fake
// models, on a fake clock advanced by 1/60 s a frame. A frame runs the timers that fall due
// (the polls, the FPS tick, the lamp) and repaints the window's content when something asked for
// a redraw. The emulated picture is not drawn here: it goes to the GL presenter, never through
// the views. Counters: the median and 99th percentile frame time in milliseconds, and the share
// of frames that repainted at all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "lumet/ui/offscreen_surface.hpp"
#include "lumet/ui/root.hpp"
#include "media_fakes.hpp"
#include "runtime_fakes.hpp"
#include "shell_fakes.hpp"
#include "velbra/shell/ui/main_window_view.hpp"
#include "velbra/shell/ui/media_panel.hpp"
#include "velbra/shell/ui/screen_widget.hpp"
#include "velbra/shell/ui/shell_view.hpp"

namespace {

using namespace velbra;

void BM_ShellViewsFrameCost(benchmark::State& state) {
  viewtest::FakeShellModel shell;
  viewtest::FakeRuntimeModel runtime;
  viewtest::FakeMediaModel media;
  viewtest::FakeScreenHost screenHost;
  viewtest::FakeScreenInput screenInput;
  viewtest::PostQueue post;
  // The window's tree goes before the models it refers to.
  lumet::ui::Root root(lumet::ui::ThemeName::Dark, 1.0);
  std::map<unsigned, double> due;  // timer id -> due time in ms
  double now = 0;
  bool dirty = true;
  root.setTimerHooks([&](unsigned id, unsigned ms) { due[id] = now + ms; },
                     [&](unsigned id) { due.erase(id); });
  root.setRedrawHook([&] { dirty = true; });

  shell.menuViews = {{"file", "文件", 'F', {}}, {"help", "帮助", 'H', {}}};
  win32::contracts::ShellPanelTabView tab;
  tab.id = "media.devices";
  tab.title = "设备";
  tab.icon = 2;
  tab.active = true;
  shell.tabs = {tab};
  win32::contracts::ShellStatusItemModel lamp;
  lamp.id = "media.floppy";
  lamp.text = "软驱";
  lamp.icons = {1, 0};
  shell.left = {lamp};
  shell.active = win32::contracts::ShellActivePanel{"media.devices", "设备", false, true};
  runtime.current.runState = win32::contracts::RunState::running;
  runtime.current.showFps = true;
  media.current.tape.title = "game.wav";
  media.current.tape.stateText = "播放中";

  auto main = std::make_unique<win32::ui::MainWindowView>("VELBRA");
  win32::ui::MainWindowView* mainView = main.get();
  root.setContent(std::move(main));
  root.setSize({900, 600});
  win32::ui::ShellView view(root, *mainView, shell, post.fn());
  auto screen = std::make_unique<win32::ui::ScreenWidget>(runtime, screenHost, screenInput);
  screen->setClock([&] { return now / 1000; });
  view.setDisplay(std::move(screen));
  view.registerPanel("media.devices",
                     [&] { return std::make_unique<win32::ui::MediaPanelContent>(media, [] {}); });
  view.rebuildAll();
  runtime.changed();

  lumet::ui::OffscreenSurface surface = lumet::ui::OffscreenSurface::create({900, 600}, 1.0);
  std::vector<double> frames;
  std::int64_t repaints = 0;
  std::uint64_t frame = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    now += 1000.0 / 60;
    screenHost.published = ++frame;
    // The tape moves on: each poll reports a new time, as the media controller would.
    media.current.tape.detail = std::to_string(frame / 60) + " s";
    for (;;) {
      auto it = std::min_element(due.begin(), due.end(),
                                 [](auto& a, auto& b) { return a.second < b.second; });
      if (it == due.end() || it->second > now) break;
      const unsigned id = it->first;
      due.erase(it);
      root.fireTimer(id);
      if (media.polls % 2 == 0) media.changed();
    }
    post.runAll();
    if (dirty) {
      dirty = false;
      ++repaints;
      surface.render([&](lumet::ui::Canvas& canvas) { root.paint(canvas); }, 0);
    }
    frames.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) {
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.counters["repaint_share"] =
        static_cast<double>(repaints) / static_cast<double>(frames.size());
  }
  root.setTimerHooks({}, {});
  root.setRedrawHook({});
}
BENCHMARK(BM_ShellViewsFrameCost)->Iterations(1200)->Unit(benchmark::kMillisecond);

}  // namespace
