// nestest in automation mode (PC = $C000) on the real core, traced by an instruction
// recording, against the golden log line for line.
//
// The golden log carries a PPU column ("PPU:  0, 21 ") that no CPU-side trace has; it is cut
// from each expected line. One more column differs by design: the trace reads operands with
// side-effect-free peeks, and register-type addresses ($2000-$5FFF) show 00 there, where the
// log's author printed FF for the five sound-register stores near the end. Those values are
// set to 00 in the expected lines, and the test checks that exactly those five lines needed it.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contracts/hardware/bus.hpp"
#include "logic/hardware/cpu6502/cpu6502.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/kernel/memory_blocks.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/machine_debug/recording_set.hpp"
#include "testdata.hpp"

namespace velbra::logic::machine_debug {
namespace {

// 16 KB of program ROM seen at $8000 and again at $C000.
class ProgramRom final : public contracts::hardware::BusDevice {
 public:
  explicit ProgramRom(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  contracts::hardware::BusValue read(std::uint16_t address) override { return peek(address); }
  void write(std::uint16_t, std::uint8_t) override {}
  contracts::hardware::BusValue peek(std::uint16_t address) override {
    return contracts::hardware::driven(bytes_[address % bytes_.size()]);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

std::vector<std::string> readLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The log line without its "PPU:sss,ddd " column.
std::string withoutPpuColumn(std::string line) {
  const std::size_t at = line.find("PPU:");
  if (at != std::string::npos) line.erase(at, 12);
  return line;
}

// The line with the value of a "$hhhh = vv" operand in $2000-$5FFF shown as 00, as a peek
// reports register-type addresses; false when the line has no such operand.
bool peekRegisterValue(std::string& line) {
  const std::size_t at = line.find(" = ");
  if (at == std::string::npos || at < 5 || line[at - 5] != '$' || line[at - 4] < '2' ||
      line[at - 4] > '5')
    return false;
  line.replace(at + 3, 2, "00");
  return true;
}

TEST(NestestTrace, RecordedLinesEqualTheGoldenLogWithoutItsPpuColumn) {
  const auto romPath = testsupport::testdataPath("nes/nestest.nes");
  const auto logPath = testsupport::testdataPath("nes/nestest.log");
  VELBRA_REQUIRE_DATA(romPath);
  VELBRA_REQUIRE_DATA(logPath);

  const std::vector<std::uint8_t> image = testsupport::readFileBytes(romPath);
  ASSERT_GE(image.size(), 16u + 0x4000u);
  ASSERT_EQ(image[4], 1) << "one 16 KB program bank expected";

  hardware::CpuBus16 bus;
  hardware::RamBlock ram(0x800);
  hardware::MirroredRam workRam(ram);
  ProgramRom program(std::vector<std::uint8_t>(image.begin() + 16, image.begin() + 16 + 0x4000));
  bus.mount(0x0000, 0x1FFF, &workRam);
  bus.mount(0x8000, 0xFFFF, &program);
  hardware::MasterScheduler clock;
  hardware::IrqWire irq;
  hardware::IrqWire nmi;
  hardware::RdyWire rdy;
  hardware::Cpu6502 cpu(bus, clock, 12, irq, nmi, rdy);
  cpu.reset(true);
  contracts::hardware::CpuRegisters start = cpu.registers();
  start.pc = 0xC000;  // automation mode
  cpu.setRegisters(start);

  RecordingSet recordings([&bus](std::uint16_t address) { return bus.peek(address); });
  contracts::hardware::RecorderSpec trace;
  trace.kind = contracts::hardware::RecorderKind::instruction;
  trace.maxLines = 100000;
  const std::uint32_t id = recordings.start(trace);

  std::vector<std::string> expected = readLines(logPath);
  ASSERT_EQ(expected.size(), 8991u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    recordings.onInstruction(cpu.registers());
    cpu.run(1);
  }
  const contracts::hardware::RecordingContent content = recordings.stop(id);
  ASSERT_EQ(content.lines.size(), expected.size());
  EXPECT_FALSE(content.truncated);

  int registerLines = 0;
  int mismatches = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::string want = withoutPpuColumn(expected[i]);
    if (peekRegisterValue(want)) ++registerLines;
    if (content.lines[i] != want && ++mismatches <= 5) {
      ADD_FAILURE() << "log line " << i + 1 << "\n  expected: " << want
                    << "\n  recorded: " << content.lines[i];
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(registerLines, 5);
  EXPECT_EQ(bus.peek(0x02), 0x00) << "nestest result byte $02";
  EXPECT_EQ(bus.peek(0x03), 0x00) << "nestest result byte $03";
}

}  // namespace
}  // namespace velbra::logic::machine_debug
