// A state saved by an earlier build of the machine keeps loading and keeps running the same:
// fixtures/demo.state was saved 45 frames and 3001 CPU cycles into fixtures/demo.nes (scrolling
// background, sprites by DMA every frame, both pulses, triangle, noise and a looping DMC
// sample, both pads read every frame). The hashes are of the 60 frames that followed it then.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "fc_rig.hpp"
#include "testdata.hpp"

namespace velbra::fctest::rig {
namespace {

constexpr std::uint64_t kFnvStart = 0xCBF29CE484222325ull;
constexpr int kFrames = 60;
constexpr std::uint64_t kPictureHash = 0xe03b0f1afa5d07f5ull;
// The sound moved once: a looping sample's fetch that meets the CPU held on a pad read from
// an address whose low bits are $15 takes $4015's flags, not the memory byte; and again since
// one from an address whose low bits are $16 or $17 takes the pad's bits over the memory's.
constexpr std::uint64_t kSoundHash = 0x2f5498888892df0dull;
constexpr std::size_t kSamples = 47840;
// Of the state in the compact picture layout, which states saved since use. The pictures and
// sound are unchanged since the DMA's halt cycles re-read, sample fetches took three or four
// cycles by their get/put alignment and $4015 reads left the external data bus alone; only the
// saved bus value and the CPU's position after the 60 frames moved; since a pad strobe written
// in a put cycle reaches the pads on an event of its own, the saved event ids moved too (and
// again since every $4016 write waits for its put cycle, with the sample byte above); and
// with the pad bits above and since a $4015 read in a get cycle clears the frame flag a cycle
// late; and since OAM keeps no attribute bits 2-4 and the evaluation's even dots past the last
// sprite read secondary OAM, the saved OAM and evaluation byte; and since the late clear
// follows the get cycles of the DMA's count; and since a sample reload's request waits for its
// halt in one event, the event ids and that event's time; and since the held CPU ends a
// sample fetch's hold itself, without an event, the event ids (the scheduler's next id and the
// pending sound and picture events' ids: one fewer id handed out per fetch); and since a
// reload's request is made without a catch-up, the tag of the sound's pending event for it and
// the event ids (the need after a fetch is scheduled with its request); and since the running
// CPU makes a sample fetch's read and rings its need's alarm itself, with no event for either,
// the event ids and the sound's pending frame event; and since the vertical-blank event comes
// a clock after its dot, that event's time; and since a sound register write that leaves the
// sound's frame event where it stands keeps that event, the event ids; and since a sprite copy
// in the vertical blank is made at once, with no event per byte, the event ids; and since a
// copy that a sample fetch falls within makes the puts before it at once, the event ids.
constexpr std::uint64_t kLaterStateHash = 0xa949a6043761aa5bull;

std::uint64_t fnv(std::uint64_t hash, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

std::vector<std::uint8_t> fixture(const char* name) {
  return testsupport::readFileBytes(std::string(VELBRA_FC_FIXTURES) + "/" + name);
}

TEST(FcSavedStateFixture, EarlierStateLoadsAndRunsTheSame) {
  const std::vector<std::uint8_t> state = fixture("demo.state");
  Rig rig(withCartridge(fixture("demo.nes")));
  bootstrap::FcMachine& m = rig.m();
  m.loadState(state);
  // It saves in the compact picture layout, which loads back to the same bytes.
  const std::vector<std::uint8_t> resaved = m.saveState();
  EXPECT_LT(resaved.size(), state.size() / 2);
  {
    Rig again(withCartridge(fixture("demo.nes")));
    again.m().loadState(resaved);
    EXPECT_EQ(again.m().saveState(), resaved);
  }

  std::uint64_t pictures = kFnvStart;
  std::uint64_t sound = kFnvStart;
  std::size_t samples = 0;
  std::vector<float> audio;
  for (int f = 0; f < kFrames; ++f) {
    m.runFrame();
    const contracts::hardware::PpuFrame frame = m.frame();
    pictures = fnv(pictures, frame.pixels, frame.pixelCount * sizeof(std::uint32_t));
    m.collectAudio(audio);
    samples += audio.size();
    for (const float s : audio) {
      const auto bits = std::bit_cast<std::uint32_t>(s);
      sound = fnv(sound, &bits, sizeof bits);
    }
  }
  EXPECT_EQ(pictures, kPictureHash);
  EXPECT_EQ(samples, kSamples);
  EXPECT_EQ(sound, kSoundHash);
  const std::vector<std::uint8_t> later = m.saveState();
  EXPECT_EQ(fnv(kFnvStart, later.data(), later.size()), kLaterStateHash);
}

}  // namespace
}  // namespace velbra::fctest::rig
