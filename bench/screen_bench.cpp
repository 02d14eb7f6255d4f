// The screen renderer on Mesa's llvmpipe (a surfaceless EGL context): a 256 x 240 frame
// uploaded and drawn into a 1280 x 960 screen (size 0) or the default window's 880 x 720 (size
// 1: three times the picture's lines) per iteration, for each effect, finished with
// glFinish so the GPU's (here: the CPU's) work is inside the time. "ui_ms" is the UI thread's
// own CPU time per frame, "cpu_ms" the whole process's (llvmpipe's threads too: what a frame
// costs whatever the load); "fps" the frames per second. BM_ScreenFrame5 draws exactly five
// frames, for instruction counts (bench/screen_effects.sh). The "+toolkit" variant also uploads and
// draws a 1280 x 960 content layer and a popup layer around the screen, as the host window does
// on a toolkit redraw; without it a frame redraws only the screen's pass, as the host window does
// for a new frame where it keeps its back buffer (Mesa's software rasteriser).
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

#include "gl_harness.hpp"
#include "screen_frames.hpp"
#include "velbra/shell/infra/screen/gl_screen_renderer.hpp"

namespace {

double cpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_ScreenFrame(benchmark::State& state) {
  const int effect = static_cast<int>(state.range(0));
  const bool toolkit = state.range(1) != 0;
  const int width = state.range(2) == 1 ? 880 : 1280, height = state.range(2) == 1 ? 720 : 960;
  screen_test::EglSurface surface(width, height);
  if (!surface.ok()) {
    state.SkipWithError("no surfaceless EGL context");
    return;
  }
  velbra::win32::infra::GlScreenRenderer renderer(surface);
  renderer.setBounds({0, 0, width, height});
  renderer.setDisplay(1, 0, 1, 0, 8);
  renderer.setEffect(effect);
  renderer.setPictureVisible(true);
  screen_test::Frame frame = screen_test::testPattern();
  std::vector<std::uint8_t> content(static_cast<std::size_t>(width) * height * 4, 0x80);
  GLuint layers[2] = {0, 0};
  if (toolkit) {
    surface.makeCurrent();
    glGenTextures(2, layers);
    for (GLuint t : layers) {
      glBindTexture(GL_TEXTURE_2D, t);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                   content.data());
    }
  }
  // A toolkit redraw composites the whole window; a new frame alone redraws only the screen, as
  // the host window does where its back buffer is kept (Mesa's software rasteriser).
  if (!toolkit) surface.composite(renderer);
  double cpu = 0, processCpu = 0;
  std::uint32_t tick = 0;
  for (auto _ : state) {
    frame.pixels[tick++ % frame.pixels.size()] ^= 0x00FFFFFFu;  // a new frame every time
    const double start = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    const double processStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    if (toolkit) {
      // What the host window does on a toolkit redraw: content and popup layer uploads.
      for (GLuint t : layers) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE,
                        content.data());
      }
    }
    renderer.uploadFrame(frame.pixels.data(), frame.width, frame.height);
    if (toolkit)
      surface.composite(renderer);
    else
      surface.redrawScreen(renderer);
    cpu += cpuMs(CLOCK_THREAD_CPUTIME_ID) - start;
    processCpu += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
  }
  if (toolkit) glDeleteTextures(2, layers);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["ui_ms"] = cpu / static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = processCpu / static_cast<double>(state.iterations());
}

BENCHMARK(BM_ScreenFrame)
    ->ArgNames({"effect", "toolkit", "size"})
    ->Args({0, 1, 0})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ScreenFrame)
    ->Name("BM_ScreenFrame5")
    ->ArgNames({"effect", "toolkit", "size"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
