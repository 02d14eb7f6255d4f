// Whole-machine speed of the machines built on their own boards (BBK, Bung, Pyramid):
// runFrame unthrottled with the background on and the CPU copying from the board's program
// window into its RAM, so every CPU access above $401F and every picture fetch goes through
// the board. "fps" is emulated frames per wall-clock second (real time is 50 or 60).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bootstrap/bbk/bbg_machine.hpp"
#include "bootstrap/bung/bung_machine.hpp"
#include "bootstrap/pyramid/pyramid_machine.hpp"

namespace {

using namespace velbra;

// At `origin`: background on, then LDA $8000,X / STA $6000,X / INX forever; the reset
// vector at `vector` (the image offset of $FFFC).
void placeLoop(std::vector<std::uint8_t>& image, std::size_t offset, std::uint16_t origin,
               std::size_t vector) {
  const auto loop = static_cast<std::uint16_t>(origin + 8);
  const std::uint8_t code[] = {0x78,  // SEI
                               0xA9,
                               0x1E,
                               0x8D,
                               0x01,
                               0x20,  // LDA #$1E, STA $2001
                               0xA2,
                               0x00,  // LDX #0
                               0xBD,
                               0x00,
                               0x80,  // loop: LDA $8000,X
                               0x9D,
                               0x00,
                               0x60,  // STA $6000,X
                               0xE8,  // INX
                               0x4C,
                               static_cast<std::uint8_t>(loop),
                               static_cast<std::uint8_t>(loop >> 8)};
  std::copy(std::begin(code), std::end(code), image.begin() + static_cast<std::ptrdiff_t>(offset));
  image[vector] = static_cast<std::uint8_t>(origin);
  image[vector + 1] = static_cast<std::uint8_t>(origin >> 8);
}

void measure(benchmark::State& state, contracts::hardware::Machine& machine) {
  machine.powerOn();
  std::vector<float> audio;
  for (int i = 0; i < 30; ++i) machine.runFrame();
  machine.collectAudio(audio);
  for (auto _ : state) {
    machine.runFrame();
    machine.collectAudio(audio);
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BbgMachineRunFrame(benchmark::State& state) {
  std::vector<std::uint8_t> bios(bootstrap::kBbg1.biosSize, 0);
  placeLoop(bios, bios.size() - 0x2000, 0xE000, bios.size() - 4);
  bootstrap::BbgMachine machine(bootstrap::kBbg1, std::move(bios), nullptr, nullptr, nullptr,
                                nullptr);
  measure(state, machine);
}
BENCHMARK(BM_BbgMachineRunFrame)->Unit(benchmark::kMicrosecond);

void BM_BungMachineRunFrame(benchmark::State& state) {
  std::vector<std::uint8_t> bios(32768, 0);
  placeLoop(bios, 0x7000, 0xF000, 0x7FFC);  // load mode: $F000-$FFFF is BIOS offset $7000
  bootstrap::BungMachine machine(std::move(bios), nullptr, nullptr, nullptr);
  measure(state, machine);
}
BENCHMARK(BM_BungMachineRunFrame)->Unit(benchmark::kMicrosecond);

void BM_PyramidMachineRunFrame(benchmark::State& state) {
  std::vector<std::uint8_t> rom(bootstrap::PyramidBoard::kRomSize, 0);
  placeLoop(rom, 0x7FC00, 0xFC00, 0x7FFFC);  // both models show ROM $7FC00 at $FC00
  bootstrap::PyramidMachine machine(bootstrap::PyramidBoard::Model::Pec9588, std::move(rom),
                                    nullptr, nullptr, nullptr, nullptr);
  measure(state, machine);
}
BENCHMARK(BM_PyramidMachineRunFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
