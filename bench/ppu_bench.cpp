// Picture-unit throughput: whole frames with background and sprites on, fetching through the
// bus and, as a board wires it, straight from a cartridge slot's pages.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "../tests/core/logic/hardware/ppu2c02/ppu_fixture.hpp"

namespace {

using namespace velbra;

constexpr std::int64_t kDotsPerFrame = 262 * 341;

void runFrames(benchmark::State& state, testsupport::PpuRig& rig) {
  // Busy patterns, every tile used, mixed attributes.
  for (int i = 0; i < 0x2000; ++i) {
    const auto value = static_cast<std::uint8_t>(i * 73 + (i >> 4));
    if (rig.cartridge != nullptr) {
      rig.cartridge->chr[i] = value;
    } else {
      rig.memory.bytes[i] = value;
    }
  }
  for (int i = 0; i < 0x1000; ++i) {
    const auto value = static_cast<std::uint8_t>(i * 7);
    if (rig.nametables != nullptr) {
      if (i < 0x800) rig.nametables->bytes()[i] = value;
    } else {
      rig.memory.bytes[0x2000 + i] = value;
    }
  }
  rig.setAddress(0x3F00);
  for (int i = 0; i < 32; ++i) rig.reg(7, static_cast<std::uint8_t>(i * 5 + 1));
  // 64 sprites, eight to a band of lines, so most lines carry a full set.
  rig.reg(3, 0);
  for (int i = 0; i < 64; ++i) {
    rig.reg(4, static_cast<std::uint8_t>((i / 8) * 28 + 4));
    rig.reg(4, static_cast<std::uint8_t>(i * 3));
    rig.reg(4, static_cast<std::uint8_t>(i & 0xE3));
    rig.reg(4, static_cast<std::uint8_t>(i * 29));
  }
  rig.reg(0, 0x88);  // NMI on, sprites from $1000
  rig.setAddress(0x0000);
  rig.reg(1, 0x1E);

  for (auto _ : state) {
    rig.scheduler.advance(kDotsPerFrame * testsupport::PpuRig::kDot);
    rig.ppu->catchUp(rig.scheduler.now());
    benchmark::DoNotOptimize(rig.ppu->drawingBuffer()[1000]);
  }
  const double dots = static_cast<double>(state.iterations()) * kDotsPerFrame;
  state.counters["dots/s"] = benchmark::Counter(dots, benchmark::Counter::kIsRate);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PpuFrameBackgroundAndSprites(benchmark::State& state) {
  testsupport::PpuRig rig;
  runFrames(state, rig);
}
BENCHMARK(BM_PpuFrameBackgroundAndSprites)->Unit(benchmark::kMicrosecond);

// Vertical nametables in the board RAM, pattern RAM on the cartridge.
void BM_PpuFrameFromSlotPages(benchmark::State& state) {
  testsupport::PpuRig rig({}, 1);
  runFrames(state, rig);
}
BENCHMARK(BM_PpuFrameFromSlotPages)->Unit(benchmark::kMicrosecond);

}  // namespace
