// The breakpoint table and an I/O recording watching a real core's bus accesses.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logic/hardware/cpu6502/cpu6502.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/kernel/memory_blocks.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"
#include "logic/machine_debug/breakpoint_table.hpp"
#include "logic/machine_debug/recording_set.hpp"
#include "printers.hpp"

namespace velbra::logic::machine_debug {
namespace {

using contracts::hardware::BreakpointHit;
using contracts::hardware::BreakpointKind;

// 64 KB of RAM behind the mapped bus, a core on it, and a program at $8000.
class CoreOnBus : public ::testing::Test {
 protected:
  CoreOnBus() : ram(0x10000), memory(ram), cpu(bus, clock, 12, irq, nmi, rdy) {
    bus.mount(0x0000, 0xFFFF, &memory);
    const std::vector<std::uint8_t> program = {
        0xAD, 0x00, 0x02,  // LDA $0200
        0x8D, 0x16, 0x40,  // STA $4016
        0xEE, 0x00, 0x02,  // INC $0200: read, dummy write, write
        0xEA,              // NOP
    };
    for (std::size_t i = 0; i < program.size(); ++i) ram.bytes()[0x8000 + i] = program[i];
    ram.bytes()[0xFFFC] = 0x00;
    ram.bytes()[0xFFFD] = 0x80;
    ram.bytes()[0x0200] = 0x41;
    cpu.reset(true);
  }

  hardware::CpuBus16 bus;
  hardware::RamBlock ram;
  hardware::MirroredRam memory;
  hardware::MasterScheduler clock;
  hardware::IrqWire irq;
  hardware::IrqWire nmi;
  hardware::RdyWire rdy;
  hardware::Cpu6502 cpu;
};

// What conditions see: the core's registers and the bus's peek.
class CoreContext final : public ExpressionContext {
 public:
  CoreContext(hardware::Cpu6502& cpu, hardware::CpuBus16& bus) : cpu_(cpu), bus_(bus) {}
  contracts::hardware::CpuRegisters registers() override { return cpu_.registers(); }
  std::uint8_t peek(std::uint16_t address) override { return bus_.peek(address); }
  contracts::hardware::VideoPosition videoPosition() override { return {}; }

 private:
  hardware::Cpu6502& cpu_;
  hardware::CpuBus16& bus_;
};

TEST_F(CoreOnBus, ReadBreakpointHitsOnceInTheInstructionThatReads) {
  CoreContext context(cpu, bus);
  BreakpointTable table;
  table.setContext(&context);
  table.add(BreakpointKind::read, 0x0200, 0x0200, "");
  table.add(BreakpointKind::write, 0x0200, 0x0200, "value == $42");
  bus.setProbe(&table);

  cpu.run(1);  // LDA $0200
  EXPECT_EQ(table.takeHit(), (BreakpointHit{1, BreakpointKind::read, 0x0200, 0x41, true}));
  cpu.run(1);  // STA $4016
  EXPECT_FALSE(table.hitPending());
  cpu.run(1);  // INC $0200: the read hits; its writes come while the hit is pending
  EXPECT_EQ(table.takeHit(), (BreakpointHit{1, BreakpointKind::read, 0x0200, 0x41, true}));
  EXPECT_EQ(table.list()[1].hits, 0u);
  bus.setProbe(nullptr);
}

TEST_F(CoreOnBus, WriteConditionSeesTheFinalWriteOfAModify) {
  CoreContext context(cpu, bus);
  BreakpointTable table;
  table.setContext(&context);
  table.add(BreakpointKind::write, 0x0200, 0x0200, "value == $42");
  bus.setProbe(&table);
  for (int i = 0; i < 3; ++i) cpu.run(1);
  // The dummy write puts back $41; only the final write of $42 matches.
  EXPECT_EQ(table.takeHit(), (BreakpointHit{1, BreakpointKind::write, 0x0200, 0x42, true}));
  EXPECT_EQ(table.list()[0].hits, 1u);
  bus.setProbe(nullptr);
}

// Forwards bus accesses to a recording set, as the debug kit's probe does.
class RecordingProbe final : public contracts::hardware::AccessProbe {
 public:
  explicit RecordingProbe(RecordingSet& set) : set_(set) {}
  void onAccess(std::int32_t kind, std::uint16_t address, std::uint8_t value) override {
    set_.onAccess(kind, address, value);
  }

 private:
  RecordingSet& set_;
};

TEST_F(CoreOnBus, IoRecordingNamesTheInstructionOfEachAccess) {
  RecordingSet set([this](std::uint16_t address) { return bus.peek(address); });
  contracts::hardware::RecorderSpec io;
  io.kind = contracts::hardware::RecorderKind::io;
  const std::uint32_t id = set.start(io);
  RecordingProbe probe(set);
  bus.setProbe(&probe);
  for (int i = 0; i < 3; ++i) {
    set.onInstruction(cpu.registers());
    cpu.run(1);
  }
  bus.setProbe(nullptr);
  EXPECT_EQ(set.stop(id).lines, (std::vector<std::string>{"W $4016 = 41  PC:8003 CYC:11"}));
}

}  // namespace
}  // namespace velbra::logic::machine_debug
