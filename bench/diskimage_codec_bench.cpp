// Track codec throughput: what the disk controller pays when it builds or reads back a track.

#include <benchmark/benchmark.h>

#include <random>

#include "logic/diskimage/floppy_codec.hpp"

namespace {

using namespace velbra::logic::diskimage;

std::vector<std::uint8_t> trackBytes(std::size_t n) {
  std::mt19937 rng(1);
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

void BM_EncodeTrack16(benchmark::State& state) {
  const FloppyLayout layout = apple16SectorLayout(35, false);
  const auto data = trackBytes(4096);
  for (auto _ : state) benchmark::DoNotOptimize(encodeTrack(layout, 17, data));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeTrack16);

void BM_DecodeTrack16(benchmark::State& state) {
  const FloppyLayout layout = apple16SectorLayout(35, false);
  const Bitstream bits = encodeTrack(layout, 17, trackBytes(4096));
  for (auto _ : state) benchmark::DoNotOptimize(decodeTrack(layout, bits));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeTrack16);

void BM_DecodeTrack13(benchmark::State& state) {
  const FloppyLayout layout = apple13SectorLayout();
  const Bitstream bits = encodeTrack(layout, 17, trackBytes(3328));
  for (auto _ : state) benchmark::DoNotOptimize(decodeTrack(layout, bits));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeTrack13);

void BM_NibbleTrackToBitsAndBack(benchmark::State& state) {
  const Bitstream bits = encodeTrack(apple16SectorLayout(35, false), 0, trackBytes(4096));
  const auto nibbles = bitsToNibbles(bits);
  for (auto _ : state) benchmark::DoNotOptimize(bitsToNibbles(nibblesToBits(nibbles)));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NibbleTrackToBitsAndBack);

}  // namespace
