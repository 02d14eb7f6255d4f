// Whole-machine speed of the Apple IIe and CEC machines: runFrame unthrottled with the sound
// taken every frame, on an idle loop over a full screen of 80-column text (the IIe) and of
// high-resolution graphics (the CEC-2000). "fps" is emulated frames per wall-clock second
// (real time is 59.92).

#include <benchmark/benchmark.h>

#include <vector>

#include "bootstrap/apple2e/apple2e_machine.hpp"
#include "bootstrap/cec/cec_machine.hpp"

namespace {

using namespace velbra;

// An endless loop at $D000 with the reset vector on it; `offset` is $D000's place in the ROM.
std::vector<std::uint8_t> idleRom(std::size_t size, std::size_t offset, std::size_t vector) {
  std::vector<std::uint8_t> rom(size, 0);
  rom[offset] = 0x4C;
  rom[offset + 1] = 0x00;
  rom[offset + 2] = 0xD0;
  rom[vector] = 0x00;
  rom[vector + 1] = 0xD0;
  return rom;
}

void run(benchmark::State& state, contracts::hardware::Machine& machine) {
  std::vector<float> audio;
  for (int i = 0; i < 10; ++i) machine.runFrame();
  for (auto _ : state) {
    machine.runFrame();
    audio.clear();
    machine.collectAudio(audio);
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Apple2e80ColumnFrame(benchmark::State& state) {
  bootstrap::Apple2eMachine machine(bootstrap::Apple2eVariant{true},
                                    idleRom(0x4000, 0x1000, 0x3FFC), nullptr, nullptr, nullptr,
                                    nullptr, false, false, nullptr);
  machine.powerOn();
  machine.writeMemory("board.ram", 0x400, std::vector<std::uint8_t>(0x400, 0xC1));
  machine.writeMemory("board.aux", 0x400, std::vector<std::uint8_t>(0x400, 0xE2));
  machine.writeMemory("cpu", 0xC00D, std::vector<std::uint8_t>{0});
  run(state, machine);
}
BENCHMARK(BM_Apple2e80ColumnFrame)->Unit(benchmark::kMicrosecond);

void BM_Cec2000HiresFrame(benchmark::State& state) {
  bootstrap::CecMachine machine(idleRom(0x10000, 0x5000, 0x7FFC), nullptr, nullptr, nullptr,
                                nullptr, false, false, nullptr, bootstrap::CecModel::Cec2000);
  machine.powerOn();
  machine.writeMemory("board.ram", 0x2000, std::vector<std::uint8_t>(0x2000, 0x2A));
  for (const std::uint16_t a : {0xC050, 0xC057}) {
    machine.writeMemory("cpu", a, std::vector<std::uint8_t>{0});
  }
  run(state, machine);
}
BENCHMARK(BM_Cec2000HiresFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
