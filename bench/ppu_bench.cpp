// Picture-unit throughput: whole frames with background and sprites on.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/ppu2c02/ppu2c02.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "fakes/bus_fakes.hpp"

namespace {

using namespace velbra;

using VideoMemory = testsupport::FlatVideoMemory;

constexpr std::int64_t kDotsPerFrame = 262 * 341;

void BM_PpuFrameBackgroundAndSprites(benchmark::State& state) {
  logic::hardware::MasterScheduler scheduler;
  logic::hardware::PpuBus14 bus;
  logic::hardware::IrqWire nmi;
  VideoMemory memory;
  bus.mount(0x0000, 0x3EFF, &memory);
  logic::hardware::Ppu2c02 ppu(scheduler, bus, nmi, 4, 1);
  ppu.reset(true);

  // Busy patterns, every tile used, mixed attributes.
  for (int i = 0; i < 0x2000; ++i) memory.bytes[i] = static_cast<std::uint8_t>(i * 73 + (i >> 4));
  for (int i = 0; i < 0x1000; ++i) memory.bytes[0x2000 + i] = static_cast<std::uint8_t>(i * 7);
  auto reg = [&](int r, std::uint8_t v) { ppu.write(static_cast<std::uint16_t>(0x2000 + r), v); };
  reg(6, 0x3F);
  reg(6, 0x00);
  for (int i = 0; i < 32; ++i) reg(7, static_cast<std::uint8_t>(i * 5 + 1));
  // 64 sprites, eight to a band of lines, so most lines carry a full set.
  reg(3, 0);
  for (int i = 0; i < 64; ++i) {
    reg(4, static_cast<std::uint8_t>((i / 8) * 28 + 4));
    reg(4, static_cast<std::uint8_t>(i * 3));
    reg(4, static_cast<std::uint8_t>(i & 0xE3));
    reg(4, static_cast<std::uint8_t>(i * 29));
  }
  reg(0, 0x88);  // NMI on, sprites from $1000
  reg(6, 0x00);
  reg(6, 0x00);
  reg(1, 0x1E);

  for (auto _ : state) {
    scheduler.advance(kDotsPerFrame * 4);
    ppu.catchUp(scheduler.now());
    benchmark::DoNotOptimize(ppu.drawingBuffer()[1000]);
  }
  const double dots = static_cast<double>(state.iterations()) * kDotsPerFrame;
  state.counters["dots/s"] = benchmark::Counter(dots, benchmark::Counter::kIsRate);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PpuFrameBackgroundAndSprites)->Unit(benchmark::kMicrosecond);

}  // namespace
