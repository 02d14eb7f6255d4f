// zexdoc and zexall, the instruction exercisers, run to the end under a minimal CP/M:
// the program at $0100, console output through BDOS functions 2 and 9 at $0005, and the
// warm boot at $0000 ends the run.

#include <gtest/gtest.h>

#include <array>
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

void runExerciser(const char* name) {
  const auto path = testsupport::testdataPath(std::string("z80/") + name);
  VELBRA_REQUIRE_DATA(path);
  CpmStandIn machine(testsupport::readFileBytes(path));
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
  EXPECT_EQ(oks, 67u) << name << " output:\n" << out;
  EXPECT_NE(out.find("Tests complete"), std::string::npos) << name << " output:\n" << out;
  std::printf("%s: %llu T-states\n", name, static_cast<unsigned long long>(machine.tstates()));
}

TEST(ZexExerciser, Zexdoc) {
  runExerciser("zexdoc.com");
}
TEST(ZexExerciser, Zexall) {
  runExerciser("zexall.com");
}

}  // namespace
}  // namespace velbra::logic::hardware
