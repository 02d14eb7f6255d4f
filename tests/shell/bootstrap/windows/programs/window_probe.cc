// The main window's geometry across a restart: restores the window from a state file, shows it,
// optionally moves, sizes or maximises it, saves at close and prints what it placed and saved.
//   velbra_window_probe STATE.json [--move X Y] [--size W H] [--maximize]
#include <SDL.h>
#include <SDL_syswm.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "lumet/ui/event_loop.hpp"
#include "lumet/ui/host_window.hpp"
#include "velbra/shell/bootstrap/main_window_geometry.hpp"
#include "velbra/shell/platform/main_window_platform.hpp"
#include "velbra/shell/platform/window_frame.hpp"

extern char** environ;

namespace bootstrap = velbra::win32::bootstrap;
namespace platform = velbra::win32::platform;
namespace ui = lumet::ui;

namespace {

bootstrap::WindowGeometryState readState(const std::string& file) {
  bootstrap::WindowGeometryState s;
  std::ifstream in(file);
  if (!in) return s;
  const auto j = nlohmann::json::parse(in, nullptr, false);
  if (j.contains("windowSize"))
    s.windowSize = std::pair{j["windowSize"][0].get<double>(), j["windowSize"][1].get<double>()};
  if (j.contains("windowPosition"))
    s.windowPosition =
        std::pair{j["windowPosition"][0].get<int>(), j["windowPosition"][1].get<int>()};
  if (j.contains("screenSize")) s.screenSize = j["screenSize"].get<int>();
  return s;
}

void writeState(const std::string& file, const bootstrap::WindowGeometryState& s) {
  nlohmann::json j = nlohmann::json::object();
  if (s.windowSize) j["windowSize"] = {s.windowSize->first, s.windowSize->second};
  if (s.windowPosition) j["windowPosition"] = {s.windowPosition->first, s.windowPosition->second};
  if (s.screenSize) j["screenSize"] = *s.screenSize;
  std::ofstream(file) << j.dump();
}

// Moves and sizes go through the window manager, as a user's do (SDL reports no events for
// changes the program asks for itself).
bool xdotool(SDL_Window* w, const char* command, int a, int b) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w, &info)) return false;
  std::string id = std::to_string(info.info.x11.window), sa = std::to_string(a),
              sb = std::to_string(b);
  std::string name = "xdotool", cmd = command;
  char* argv[] = {name.data(), cmd.data(), id.data(), sa.data(), sb.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Steps the loop until the condition holds (10 s at most).
template <typename F>
bool pump(ui::EventLoop& loop, F&& done) {
  // Until it holds: a count of steps ran out early on a loaded machine (a step ends at any
  // event). The limit only ends a hang.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!done() && std::chrono::steady_clock::now() < limit)
    loop.step(std::chrono::milliseconds(10));
  return done();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string file = argv[1];
  ui::EventLoop loop;
  ui::HostWindow window(loop, {"Velbra probe", 400, 300, ui::ThemeName::Dark, 0, true});
  platform::WindowFrame frame(window, {}, {});
  window.setEventFilter([&](const ui::WindowEvent& e) { return frame.handleMessage(e); });
  frame.attach();
  loop.setEventHandler(&ui::dispatchWindowEvent);

  bootstrap::ScreenStepInputs inputs;
  inputs.scale = window.root().scale();
  inputs.chromeHeight = 36 + 24;
  const auto stored = readState(file);
  auto state = bootstrap::restoreMainWindowGeometry(window.id(), stored, inputs);
  if (!(state == stored)) writeState(file, state);
  bootstrap::MainWindowFirstShow firstShow(loop, window, {});
  firstShow.armFallback(std::chrono::milliseconds(50));
  SDL_Window* w = SDL_GetWindowFromID(window.id());
  int px = 0, py = 0, pw = 0, ph = 0;
  SDL_GetWindowPosition(w, &px, &py);
  SDL_GetWindowSize(w, &pw, &ph);
  auto rectIs = [&](int x, int y, int width, int height) {
    int ax = 0, ay = 0, aw = 0, ah = 0;
    SDL_GetWindowPosition(w, &ax, &ay);
    SDL_GetWindowSize(w, &aw, &ah);
    return ax == x && ay == y && aw == width && ah == height;
  };
  if (!pump(loop, [&] { return firstShow.shown() && rectIs(px, py, pw, ph); })) return 3;
  std::printf("placed %d %d %d %d step %d\n", px, py, pw, ph, state.screenSize.value_or(0));

  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--move" && i + 2 < argc) {
      px = std::atoi(argv[i + 1]), py = std::atoi(argv[i + 2]), i += 2;
      if (!xdotool(w, "windowmove", px, py)) return 6;
      if (!pump(loop, [&] { return rectIs(px, py, pw, ph); })) return 4;
    } else if (a == "--size" && i + 2 < argc) {
      pw = std::atoi(argv[i + 1]), ph = std::atoi(argv[i + 2]), i += 2;
      if (!xdotool(w, "windowsize", pw, ph)) return 6;
      if (!pump(loop, [&] { return rectIs(px, py, pw, ph); })) return 4;
    } else if (a == "--maximize") {
      SDL_MaximizeWindow(w);
      if (!pump(loop, [&] { return frame.maximized(); })) return 5;
    }
  }
  for (int i = 0; i < 10; ++i) loop.step(std::chrono::milliseconds(10));
  if (auto saved =
          bootstrap::saveMainWindowGeometry(window.id(), state, window.root().scale(), false)) {
    state = *saved;
    writeState(file, state);
  }
  std::printf("saved %s\n",
              nlohmann::json::parse(std::ifstream(file), nullptr, false).dump().c_str());
  return 0;
}
