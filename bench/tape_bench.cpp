// Tape playback: one emulated second through catchUp, as a machine polling the line does.

#include <benchmark/benchmark.h>

#include <memory>

#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/storage/tape/tape_deck.hpp"

namespace {

namespace hw = velbra::contracts::hardware;
using velbra::logic::hardware::MasterScheduler;
using velbra::logic::hardware::TapeDeck;

class Square : public hw::TapeSource {
 public:
  std::size_t read(std::int16_t* out, std::size_t max) override {
    for (std::size_t n = 0; n < max; ++n, ++position_) {
      const bool high = (position_ / 40) % 2 == 0;
      out[2 * n] = high ? 8000 : -8000;
      out[2 * n + 1] = high ? 20000 : -20000;
    }
    return max;
  }
  void rewind() override { position_ = 0; }
  void seek(std::uint64_t f) override { position_ = f; }
  double duration() const override { return 0; }
  bool isStereo() const override { return true; }

 private:
  std::uint64_t position_ = 0;
};

void BM_TapePlaybackOneSecond(benchmark::State& state) {
  constexpr double kClock = 21477272.0;
  for (auto _ : state) {
    state.PauseTiming();
    MasterScheduler scheduler;
    TapeDeck deck;
    deck.attach(scheduler, kClock);
    deck.setSampleRate(48000);
    deck.load(std::make_unique<Square>(), "bench");
    deck.setEdgeListener([](bool, std::uint64_t) {});
    deck.play();
    std::vector<float> frame(800);
    state.ResumeTiming();
    // 60 frames; the machine reads the line about once per scanline.
    for (int f = 0; f < 60; ++f) {
      for (int line = 0; line < 262; ++line) {
        scheduler.advance(1364);
        benchmark::DoNotOptimize(deck.readLevel());
      }
      deck.mixAudio(frame);
    }
  }
  state.counters["x realtime"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TapePlaybackOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
