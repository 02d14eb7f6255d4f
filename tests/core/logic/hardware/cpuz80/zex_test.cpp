// zexdoc and zexall, the instruction exercisers, run to the end under a minimal CP/M:
// the program at $0100, console output through BDOS functions 2 and 9 at $0005, and the
// warm boot at $0000 ends the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "logic/hardware/cpuz80/cpu_z80.hpp"
#include "testdata.hpp"

namespace velbra::logic::hardware {
namespace {

class CpmStandIn final : public contracts::hardware::Z80Bus {
 public:
  explicit CpmStandIn(const std::vector<std::uint8_t>& program) {
    for (std::size_t i = 0; i < program.size() && 0x100 + i < memory_.size(); ++i) {
      memory_[0x100 + i] = program[i];
    }
    memory_[0x0000] = 0x76;  // warm boot: HALT, in case anything runs past the check
    memory_[0x0005] = 0xC9;  // BDOS: handled on the fetch, then RET
    // The word after the BDOS entry is the top of the transient program area: the
    // exercisers take their stack from it.
    memory_[0x0006] = 0x00;
    memory_[0x0007] = 0xF0;
    cpu_.setStopPredicate(
        {[](const void* self) { return static_cast<const CpmStandIn*>(self)->finished_; }, this});
    contracts::hardware::Z80Registers r = cpu_.registers();
    r.pc = 0x0100;
    cpu_.setRegisters(r);
  }

  std::uint8_t read(std::uint16_t address, std::uint32_t tstates) override {
    // Only opcode fetches (and the DD CB operation byte) last 4 T-states.
    if (address <= 0x0005 && tstates == 4) {
      if (address == 0x0005) {
        bdos();
      } else if (address == 0x0000) {
        finished_ = true;
      }
    }
    return memory_[address];
  }
  void write(std::uint16_t address, std::uint8_t value, std::uint32_t) override {
    memory_[address] = value;
  }
  void idle(std::uint32_t) override {}

  // Runs until the warm boot or until `limit` T-states have passed.
  void run(std::uint64_t limit) {
    while (!finished_ && !cpu_.halted() && cpu_.tstates() < limit) cpu_.run(1u << 24);
  }

  bool finished() const { return finished_; }
  const std::string& console() const { return console_; }
  std::uint64_t tstates() const { return cpu_.tstates(); }

 private:
  void bdos() {
    const contracts::hardware::Z80Registers r = cpu_.registers();
    if (r.c == 2) {
      console_ += static_cast<char>(r.e);
    } else if (r.c == 9) {
      for (std::uint16_t a = static_cast<std::uint16_t>(r.d << 8 | r.e);
           memory_[a] != '$' && console_.size() < 100000; ++a) {
        console_ += static_cast<char>(memory_[a]);
      }
    }
  }

  std::array<std::uint8_t, 0x10000> memory_{};
  CpuZ80 cpu_{*this};
  std::string console_;
  bool finished_ = false;
};

// The exercisers walk a table of test cases, each a descriptor of flag mask, base machine
// state, increment vector, shift vector (20 bytes each), CRC and message. A part keeps some of
// the cases in the table, so that the long runs split into ctest entries that run side by side.
constexpr int kParts = 3;
constexpr std::size_t kCases = 67;

// The table's address: the operand of `ld hl,tests` in the loop `ld a,(hl); inc hl; or (hl);
// jp z,done` that walks it.
std::size_t caseTable(const std::vector<std::uint8_t>& program) {
  static constexpr std::array<std::uint8_t, 4> kLoop{0x7E, 0x23, 0xB6, 0xCA};
  for (std::size_t i = 3; i + kLoop.size() <= program.size(); ++i) {
    if (program[i - 3] == 0x21 && std::equal(kLoop.begin(), kLoop.end(), program.begin() + i)) {
      return static_cast<std::size_t>(program[i - 2] | program[i - 1] << 8) - 0x100;
    }
  }
  return program.size();
}

std::uint16_t wordAt(const std::vector<std::uint8_t>& program, std::size_t at) {
  return static_cast<std::uint16_t>(program.at(at) | program.at(at + 1) << 8);
}

// A case runs every combination of its increment bits, each once per shift bit and once
// without: its length in the exerciser's own loop iterations.
std::uint64_t iterations(const std::vector<std::uint8_t>& program, std::uint16_t descriptor) {
  int increments = 0;
  int shifts = 0;
  for (std::size_t i = 0; i < 20; ++i) {
    increments += std::popcount(program.at(descriptor - 0x100u + 21 + i));
    shifts += std::popcount(program.at(descriptor - 0x100u + 41 + i));
  }
  return (std::uint64_t{1} << increments) * static_cast<std::uint64_t>(shifts + 1);
}

// Keeps the cases of `part` (0 to kParts - 1) in the table, in their order, and returns their
// number. The cases are dealt longest first, each to the part with the least work so far.
std::size_t keepPart(std::vector<std::uint8_t>& program, int part) {
  const std::size_t table = caseTable(program);
  std::vector<std::uint16_t> cases;
  while (table + 2 * cases.size() + 1 < program.size() &&
         wordAt(program, table + 2 * cases.size()) != 0) {
    cases.push_back(wordAt(program, table + 2 * cases.size()));
  }
  if (cases.size() != kCases) {
    ADD_FAILURE() << "the case table holds " << cases.size() << " cases";
    return 0;
  }
  std::vector<std::size_t> order(cases.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return iterations(program, cases[a]) > iterations(program, cases[b]);
  });
  std::array<std::uint64_t, kParts> load{};
  std::vector<int> owner(cases.size());
  for (std::size_t index : order) {
    const auto least = std::min_element(load.begin(), load.end()) - load.begin();
    owner[index] = static_cast<int>(least);
    load[static_cast<std::size_t>(least)] += iterations(program, cases[index]);
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (owner[i] != part) continue;
    program[table + 2 * kept] = static_cast<std::uint8_t>(cases[i] & 0xFF);
    program[table + 2 * kept + 1] = static_cast<std::uint8_t>(cases[i] >> 8);
    ++kept;
  }
  for (std::size_t i = kept; i <= cases.size(); ++i) {
    program[table + 2 * i] = 0;
    program[table + 2 * i + 1] = 0;
  }
  return kept;
}

struct ExerciserPart {
  const char* name;
  int part;
};

void PrintTo(const ExerciserPart& run, std::ostream* out) {
  *out << run.name << " part " << run.part + 1;
}

class ZexExerciser : public ::testing::TestWithParam<ExerciserPart> {};

TEST_P(ZexExerciser, PassesEveryCaseOfItsPart) {
  const char* name = GetParam().name;
  const auto path = testsupport::testdataPath(std::string("z80/") + name + ".com");
  VELBRA_REQUIRE_DATA(path);
  std::vector<std::uint8_t> program = testsupport::readFileBytes(path);
  const std::size_t cases = keepPart(program, GetParam().part);
  ASSERT_GT(cases, 0u);
  CpmStandIn machine(program);
  // Both exercisers finish well inside 100 billion T-states.
  machine.run(100'000'000'000ull);
  const std::string& out = machine.console();
  EXPECT_TRUE(machine.finished()) << name << " did not reach the warm boot after "
                                  << machine.tstates() << " T-states; output:\n"
                                  << out;
  std::size_t oks = 0;
  for (std::size_t at = out.find("  OK"); at != std::string::npos; at = out.find("  OK", at + 1)) {
    ++oks;
  }
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << name << " output:\n" << out;
  EXPECT_EQ(oks, cases) << name << " output:\n" << out;
  EXPECT_NE(out.find("Tests complete"), std::string::npos) << name << " output:\n" << out;
  std::printf("%s part %d: %zu cases, %llu T-states\n", name, GetParam().part + 1, cases,
              static_cast<unsigned long long>(machine.tstates()));
}

// The parts of one exerciser together keep every case once.
TEST(ZexExerciserParts, KeepEveryCaseOnce) {
  const auto path = testsupport::testdataPath("z80/zexdoc.com");
  VELBRA_REQUIRE_DATA(path);
  const std::vector<std::uint8_t> whole = testsupport::readFileBytes(path);
  const std::size_t table = caseTable(whole);
  std::vector<std::uint16_t> dealt;
  for (int part = 0; part < kParts; ++part) {
    std::vector<std::uint8_t> program = whole;
    const std::size_t kept = keepPart(program, part);
    for (std::size_t i = 0; i < kept; ++i) dealt.push_back(wordAt(program, table + 2 * i));
    EXPECT_EQ(wordAt(program, table + 2 * kept), 0u);
  }
  std::vector<std::uint16_t> all;
  for (std::size_t i = 0; i < kCases; ++i) all.push_back(wordAt(whole, table + 2 * i));
  std::sort(dealt.begin(), dealt.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(dealt, all);
}

INSTANTIATE_TEST_SUITE_P(, ZexExerciser,
                         ::testing::Values(ExerciserPart{"zexdoc", 0}, ExerciserPart{"zexdoc", 1},
                                           ExerciserPart{"zexdoc", 2}, ExerciserPart{"zexall", 0},
                                           ExerciserPart{"zexall", 1}, ExerciserPart{"zexall", 2}),
                         [](const ::testing::TestParamInfo<ExerciserPart>& info) {
                           return std::string(info.param.name) + "_" +
                                  std::to_string(info.param.part + 1);
                         });

}  // namespace
}  // namespace velbra::logic::hardware
