// Whole-machine speed: FcMachine::runFrame unthrottled, with the sound taken every frame as the
// runtime does. "fps" is emulated frames per wall-clock second (real time is 60.1).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fc_runner/mmc3_programs.hpp"
#include "fc_runner/test_rom_runner.hpp"

namespace {

using namespace velbra;

std::filesystem::path testdata(const std::string& relative) {
  if (const char* dir = std::getenv("VELBRA_TESTDATA_DIR"); dir != nullptr && *dir != '\0') {
    return std::filesystem::path(dir) / relative;
  }
  return std::filesystem::path(VELBRA_SOURCE_DIR) / ".." / "shared" / "testdata" / relative;
}

constexpr std::int64_t kFrameClocks = 262 * 341 * 4;

// Runs `frame` (one frame's worth of emulation) after 120 frames past the start-up screens.
template <typename Frame>
void measure(benchmark::State& state, const char* rom, Frame frame) {
  const auto path = testdata(rom);
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("test data missing");
    return;
  }
  auto runner = fctest::TestRomRunner::fromFile(path);
  bootstrap::FcMachine& machine = runner.machine();
  machine.powerOn();
  std::vector<float> audio;
  for (int i = 0; i < 120; ++i) frame(machine);
  machine.collectAudio(audio);
  for (auto _ : state) {
    frame(machine);
    machine.collectAudio(audio);
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void runFrames(benchmark::State& state, const char* rom) {
  measure(state, rom, [](bootstrap::FcMachine& machine) { machine.runFrame(); });
}

// nestest's menu: background on, the CPU mostly waiting for the NMI.
void BM_FcMachineRunFrameNestest(benchmark::State& state) {
  runFrames(state, "nes/nestest.nes");
}
BENCHMARK(BM_FcMachineRunFrameNestest)->Unit(benchmark::kMicrosecond);

// MMC1 board, background and sprites on all frame, the CPU polling sprite-0 hits.
void BM_FcMachineRunFrameMmc1Rendering(benchmark::State& state) {
  runFrames(state, "nes/MMC1_A12/mmc1_a12.nes");
}
BENCHMARK(BM_FcMachineRunFrameMmc1Rendering)->Unit(benchmark::kMicrosecond);

// The synthetic MMC3 program of fc_runner/mmc3_programs.hpp on the native circuit cartridge.
void BM_FcMachineRunFrameMmc3Rendering(benchmark::State& state) {
  const auto image = mappertest::mmc3RenderingRom();
  fctest::TestRomRunner runner(image);
  bootstrap::FcMachine& machine = runner.machine();
  machine.powerOn();
  std::vector<float> audio;
  for (int i = 0; i < 120; ++i) machine.runFrame();
  machine.collectAudio(audio);
  for (auto _ : state) {
    machine.runFrame();
    machine.collectAudio(audio);
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FcMachineRunFrameMmc3Rendering)->Unit(benchmark::kMicrosecond);

// The frame as the runtime runs it while it feeds sound: three quarter parts and the rest, the
// sound taken after each; beside BM_FcMachineRunFrameNestest and ...Mmc1Rendering, what the
// parts cost (their catch-ups and runs).
void runFramesInParts(benchmark::State& state, const char* rom) {
  std::vector<float> piece;
  measure(state, rom, [&piece](bootstrap::FcMachine& machine) {
    for (std::uint32_t part = 1; part < 4; ++part) {
      const auto ran = machine.runFramePart(part, 4);
      if (ran == contracts::hardware::Machine::FramePart::kWhole) break;
      machine.collectAudio(piece);
      if (ran == contracts::hardware::Machine::FramePart::kEnded) return;
    }
    machine.runFrame();
  });
}
void BM_FcMachineRunFrameInPartsNestest(benchmark::State& state) {
  runFramesInParts(state, "nes/nestest.nes");
}
BENCHMARK(BM_FcMachineRunFrameInPartsNestest)->Unit(benchmark::kMicrosecond);
void BM_FcMachineRunFrameInPartsMmc1Rendering(benchmark::State& state) {
  runFramesInParts(state, "nes/MMC1_A12/mmc1_a12.nes");
}
BENCHMARK(BM_FcMachineRunFrameInPartsMmc1Rendering)->Unit(benchmark::kMicrosecond);

// A CPU-bound test: every instruction of the 6502 exercised, the screen a text page.
void BM_FcMachineRunFrameInstrTest(benchmark::State& state) {
  runFrames(state, "nes/instr_test-v5/official_only.nes");
}
BENCHMARK(BM_FcMachineRunFrameInstrTest)->Unit(benchmark::kMicrosecond);

// The same frames in one bounded run (no per-instruction debugger checks or catch-up): what
// the free-run loop's checks cost, next to BM_FcMachineRunFrameNestest.
void BM_FcMachineMasterCyclesNestest(benchmark::State& state) {
  measure(state, "nes/nestest.nes",
          [](bootstrap::FcMachine& machine) { machine.runMasterCycles(kFrameClocks); });
}
BENCHMARK(BM_FcMachineMasterCyclesNestest)->Unit(benchmark::kMicrosecond);

}  // namespace
