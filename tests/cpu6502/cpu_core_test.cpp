// Mechanisms of the 6502 core: the bus cycle and its clock, run, interrupts, RDY, reset.

#include <gtest/gtest.h>

#include "logic/hardware/cpu6502/cpu6502.hpp"

namespace velbra::logic::hardware {
namespace {

TEST(Cpu6502Core, Builds) {
  FlatRamBus bus;
  MasterScheduler clock;
  IrqWire irq, nmi;
  RdyWire rdy;
  FlatCpu6502 cpu(bus, clock, 12, irq, nmi, rdy);
  cpu.reset(true);
  EXPECT_EQ(cpu.registers().cycles, 7u);
}

}  // namespace
}  // namespace velbra::logic::hardware
