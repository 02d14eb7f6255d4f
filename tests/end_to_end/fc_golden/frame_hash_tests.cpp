// Every shared FC test ROM the test cartridges carry, run frame by frame from power-on: the
// picture and the sound of each frame must hash to the committed table (and the bench's busiest
// sound cartridge to the hashes below). The table pins the
// machine's observable output while its inner workings change for speed. Each ROM runs twice:
// on the runner's own cartridge ("rom" in the table) and on the built-in plug-in the product
// would choose ("plugin").
//
// The programs of nes/programs/ (demos and small games, workloads for speed work) have a table
// of their own, as the picture and sound they gave before the speed work.
//
// By default the first kQuickFrames frames of each ROM are checked (the test runs under the
// sanitizers in CI); VELBRA_FC_GOLDEN_FULL=1 checks all frames of the tables, and
// VELBRA_FC_GOLDEN_WRITE=1 writes the ROMs' table anew from the machine as it is
// (VELBRA_FC_PROGRAMS_WRITE=1 the programs').

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fc_runner/builtin_choice.hpp"
#include "fc_runner/plugin_cartridge.hpp"
#include "fc_runner/test_rom_runner.hpp"
#include "testdata.hpp"
#include "word_hash.hpp"

namespace velbra {
namespace {

using fctest::TestRomRunner;

constexpr int kTableFrames = 600;
constexpr int kQuickFrames = 120;
constexpr std::uint8_t kResetRequested = 0x81;
constexpr auto kResetDelay =
    static_cast<std::int64_t>(bootstrap::FcMachine::kNtscMasterClockHz / 10);

bool envOn(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// FNV-1a over 32-bit words, folded to 32 bits.
struct Hash {
  std::uint64_t h = testsupport::kWordHashStart;
  void word(std::uint32_t w) { h = testsupport::hashWords(h, std::span(&w, 1)); }
  void words(std::span<const std::uint32_t> w) { h = testsupport::hashWords(h, w); }
  void samples(std::span<const float> s) { h = testsupport::hashWords(h, s); }
  std::uint32_t value() const { return static_cast<std::uint32_t>(h ^ (h >> 32)); }
};

struct FrameHash {
  std::uint32_t picture = 0;
  std::uint32_t sound = 0;
  bool operator==(const FrameHash&) const = default;
};

// The table's heading of a ROM: which cartridge, then the path relative to the test data.
constexpr std::string_view kNative = "rom ";
constexpr std::string_view kPlugin = "plugin ";

TestRomRunner runnerFor(const std::string& heading) {
  if (heading.rfind(kPlugin, 0) == 0) {
    const auto path = testsupport::testdataPath(heading.substr(kPlugin.size()));
    return std::move(fctest::runnerOnBuiltInPlugin(TestRomRunner::readRomFile(path),
                                                   VELBRA_BUILTIN_PLUGINS_DIR,
                                                   fctest::testScriptLimits())
                         .runner);
  }
  return TestRomRunner::fromFile(testsupport::testdataPath(heading.substr(kNative.size())));
}

std::filesystem::path romPath(const std::string& heading) {
  const std::string_view prefix = heading.rfind(kPlugin, 0) == 0 ? kPlugin : kNative;
  return testsupport::testdataPath(heading.substr(prefix.size()));
}

// Frames run as the test-ROM runner runs them (a reset on request), but on to the end
// whatever the ROM reports, so that the idle screens after the result count too.
std::vector<FrameHash> runRom(const std::string& heading, int frames) {
  auto runner = runnerFor(heading);
  bootstrap::FcMachine& m = runner.machine();
  m.powerOn();
  m.setPad(0, 0);
  std::vector<float> chunk;
  std::vector<float> pending;
  bool resetArmed = true;
  std::vector<FrameHash> out;
  for (int frame = 0; frame < frames; ++frame) {
    m.runFrame();
    m.collectAudio(chunk);
    pending.insert(pending.end(), chunk.begin(), chunk.end());
    FrameHash fh;
    Hash picture;
    const auto pic = m.frame();
    picture.word(pic.width);
    picture.word(pic.height);
    picture.words(std::span(pic.pixels, pic.pixelCount));
    fh.picture = picture.value();
    Hash sound;
    sound.word(static_cast<std::uint32_t>(pending.size()));
    sound.samples(pending);
    fh.sound = sound.value();
    pending.clear();
    out.push_back(fh);
    const auto result = runner.readResult();
    if (!result.hasProtocol) continue;
    if (result.status != kResetRequested) {
      resetArmed = true;
    } else if (resetArmed) {
      resetArmed = false;
      m.runMasterCycles(kResetDelay);
      m.collectAudio(chunk);  // counted with the next frame's sound
      pending.insert(pending.end(), chunk.begin(), chunk.end());
      m.reset();
    }
  }
  return out;
}

using Table = std::map<std::string, std::vector<FrameHash>>;

std::filesystem::path tablePath() {
  return VELBRA_FC_GOLDEN_TABLE;
}
std::filesystem::path programTablePath() {
  return VELBRA_FC_PROGRAM_TABLE;
}

// A heading, "rom" or "plugin" and the path, then one "<picture> <sound>" line per frame.
Table readTable(const std::filesystem::path& path = tablePath()) {
  Table table;
  std::ifstream in(path);
  std::string line;
  std::vector<FrameHash>* current = nullptr;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind(kNative, 0) == 0 || line.rfind(kPlugin, 0) == 0) {
      current = &table[line];
      continue;
    }
    if (current == nullptr) continue;
    std::istringstream fields(line);
    FrameHash fh;
    fields >> std::hex >> fh.picture >> fh.sound;
    current->push_back(fh);
  }
  return table;
}

constexpr std::string_view kProgramsFolder = "nes/programs/";

// The headings of every ROM on each cartridge that carries it: the test ROMs, or with
// `programs` the programs (whose names may end in ".NES").
std::vector<std::string> carriedRoms(bool programs = false) {
  std::vector<std::string> roms;
  const auto root = testsupport::testdataPath("nes");
  if (!std::filesystem::exists(root)) return roms;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string extension = entry.path().extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".nes") continue;
    const auto relative =
        entry.path().lexically_relative(testsupport::testdataDir()).generic_string();
    if ((relative.rfind(kProgramsFolder, 0) == 0) != programs) continue;
    for (const std::string_view kind : {kNative, kPlugin}) {
      const std::string heading = std::string(kind) + relative;
      try {
        (void)runnerFor(heading);
        roms.push_back(heading);
      } catch (const std::exception&) {
        // a mapper the cartridge does not carry
      }
    }
  }
  std::sort(roms.begin(), roms.end());
  return roms;
}

void writeTable(const std::filesystem::path& path, const std::vector<std::string>& roms) {
  std::ofstream out(path);
  out << "# Picture and sound hashes of each frame from power-on (tests/end_to_end/fc_golden).\n";
  for (const auto& rom : roms) {
    out << rom << "\n";
    char line[32];
    for (const auto& fh : runRom(rom, kTableFrames)) {
      std::snprintf(line, sizeof line, "%08x %08x\n", fh.picture, fh.sound);
      out << line;
    }
  }
  ASSERT_TRUE(out.good());
}

TEST(FcGolden, WriteTableOnRequest) {
  if (!envOn("VELBRA_FC_GOLDEN_WRITE")) GTEST_SKIP() << "VELBRA_FC_GOLDEN_WRITE=1 writes it";
  const auto roms = carriedRoms();
  ASSERT_FALSE(roms.empty()) << "no test ROMs found";
  writeTable(tablePath(), roms);
}

TEST(FcGolden, WriteProgramTableOnRequest) {
  if (!envOn("VELBRA_FC_PROGRAMS_WRITE")) GTEST_SKIP() << "VELBRA_FC_PROGRAMS_WRITE=1 writes it";
  const auto roms = carriedRoms(true);
  ASSERT_FALSE(roms.empty()) << "no programs found";
  writeTable(programTablePath(), roms);
}

// The bench's cartridge with every channel busy (both pulses, one sweeping, the triangle, the
// noise through all its periods and a looping sample at the top rate, new notes each frame): its
// sound, hashed in blocks of 64 frames, must stay the same to the bit.
TEST(FcGolden, BusySoundCartridgeKeepsItsSamples) {
  constexpr int kBlockFrames = 64;
  constexpr std::uint32_t kBlocks[] = {0x0db37486u, 0xbe201fb2u, 0x7e61ff69u, 0xfc34f679u,
                                       0x6911eecdu, 0xfa75ea3du, 0x4cf3b3f0u, 0xa3fc7e59u};
  auto runner = TestRomRunner::fromFile(VELBRA_BUSY_SOUND_CART);
  bootstrap::FcMachine& m = runner.machine();
  m.powerOn();
  m.setPad(0, 0);
  std::vector<float> chunk;
  std::size_t samples = 0;
  for (std::size_t block = 0; block < std::size(kBlocks); ++block) {
    Hash sound;
    for (int frame = 0; frame < kBlockFrames; ++frame) {
      m.runFrame();
      m.collectAudio(chunk);
      sound.word(static_cast<std::uint32_t>(chunk.size()));
      sound.samples(chunk);
      samples += chunk.size();
    }
    char got[16];
    std::snprintf(got, sizeof got, "%08x", sound.value());
    EXPECT_EQ(sound.value(), kBlocks[block])
        << "frames " << block * kBlockFrames << "-" << (block + 1) * kBlockFrames - 1
        << " sound as 0x" << got;
  }
  // About 800 samples a frame: the sound really came.
  EXPECT_GT(samples, std::size(kBlocks) * kBlockFrames * 700);
}

void checkFrames(const std::filesystem::path& tableFile, const std::string& rom) {
  const auto table = readTable(tableFile);
  const auto entry = table.find(rom);
  ASSERT_NE(entry, table.end()) << rom << " is not in the table";
  VELBRA_REQUIRE_DATA(romPath(rom));
  const auto& expected = entry->second;
  const int frames = std::min<int>(static_cast<int>(expected.size()),
                                   envOn("VELBRA_FC_GOLDEN_FULL") ? kTableFrames : kQuickFrames);
  const auto actual = runRom(rom, frames);
  for (int i = 0; i < frames; ++i) {
    ASSERT_EQ(actual[i].picture, expected[i].picture)
        << rom << ": the picture differs from frame " << i;
    ASSERT_EQ(actual[i].sound, expected[i].sound) << rom << ": the sound differs from frame " << i;
  }
}

class GoldenRom : public ::testing::TestWithParam<std::string> {};
class GoldenProgram : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenRom, FramesMatchTheTable) {
  checkFrames(tablePath(), GetParam());
}
TEST_P(GoldenProgram, FramesMatchTheTable) {
  checkFrames(programTablePath(), GetParam());
}

std::vector<std::string> tableRoms(const std::filesystem::path& path) {
  std::vector<std::string> roms;
  for (const auto& [rom, frames] : readTable(path)) roms.push_back(rom);
  return roms;
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Roms, GoldenRom, ::testing::ValuesIn(tableRoms(tablePath())), testName);
INSTANTIATE_TEST_SUITE_P(Programs, GoldenProgram,
                         ::testing::ValuesIn(tableRoms(programTablePath())), testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenRom);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenProgram);

}  // namespace
}  // namespace velbra
