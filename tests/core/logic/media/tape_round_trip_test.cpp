// A real round trip through the tape: an FC program saves bytes through the cassette port while
// the media service records them to a WAV file; the recording is loaded back and played to a
// second program, which reads the same bytes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "bootstrap/fc_machine/fc_machine.hpp"
#include "fakes/unused_runtime.hpp"
#include "fc_runner/test_cartridge.hpp"
#include "infra/media/disk_tape_store.hpp"
#include "logic/hardware/storage/tape/tape_deck.hpp"
#include "logic/media/media_tape_deck.hpp"
#include "recording_sinks.hpp"
#include "testdata.hpp"

namespace velbra {
namespace {

namespace fs = std::filesystem;

class CallerRuntime final : public testsupport::UnusedRuntime {
 public:
  void runOnSimulation(const std::function<void()>& work) override { work(); }
};

// One program on its own machine sharing the deck: powered on, run frame by frame.
struct Machine {
  Machine(std::shared_ptr<logic::hardware::TapeDeck> deck, const std::string& rom)
      : cart(fctest::parseInes(testsupport::readFileBytes(fs::path(VELBRA_TEST_ROM_DIR) / rom))),
        machine(std::move(deck), nullptr, nullptr, nullptr, nullptr) {
    machine.cartridgeSlot().insert(&cart);
    machine.powerOn();
  }
  ~Machine() { machine.powerOff(); }
  // Runs until the program reports done at $0300, then a few frames more.
  bool runToDone(int maxFrames) {
    std::vector<float> audio;
    for (int frame = 0, after = -1; frame < maxFrames; ++frame) {
      machine.runFrame();
      audio.clear();
      machine.collectAudio(audio);
      if (after < 0 && ram(0x300, 1)[0] == 0xA5) after = 0;
      if (after >= 0 && ++after > 5) return true;
    }
    return false;
  }
  std::vector<std::uint8_t> ram(std::uint32_t address, std::size_t size) {
    std::vector<std::uint8_t> out(size);
    machine.readMemory("board.ram", address, out);
    return out;
  }
  fctest::TestCartridge cart;
  bootstrap::FcMachine machine;
};

TEST(TapeRoundTrip, AProgramSavedToAWavFileLoadsBackTheSameBytes) {
  const fs::path folder =
      fs::temp_directory_path() / ("velbra-tape-round-trip-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string wav = (folder / "program.wav").string();

  auto deck = std::make_shared<logic::hardware::TapeDeck>();
  auto log = std::make_shared<testsupport::RecordingErrorLog>();
  logic::media::MediaTapeDeck tape(std::make_shared<infra::media::DiskTapeStore>(log),
                                   std::make_shared<CallerRuntime>(), nullptr, deck, log);
  {
    Machine saver(deck, "tape_program0.bin");
    contracts::media::MediaTapeRecordParams params;
    params.path = wav;
    ASSERT_EQ(tape.record(params).mode, "recording");
    ASSERT_TRUE(saver.runToDone(120)) << "the saving program ends";
    const auto stopped = tape.stop();
    EXPECT_TRUE(stopped.loaded) << "the recording is the tape now";
    EXPECT_GT(stopped.duration, 0.1);
  }
  EXPECT_EQ(fs::file_size(wav) % 2, 0u);
  {
    Machine loader(deck, "tape_program1.bin");
    tape.seek(0);
    ASSERT_EQ(tape.play().mode, "playing");
    ASSERT_TRUE(loader.runToDone(240)) << "the loading program finds all the bytes";
    const std::vector<std::uint8_t> expected = {0x00, 0xFF, 0x55, 0xAA, 0x01, 0x80, 0x7E, 0x81,
                                                'F',  'A',  'M',  'I',  'B',  'A',  'S',  'E'};
    EXPECT_EQ(loader.ram(0x400, 16), expected);
  }
  EXPECT_TRUE(log->entries().empty());
  fs::remove_all(folder);
}

}  // namespace
}  // namespace velbra
