// Emulated Z80 T-states per second over flat memory with a mixed instruction loop.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "contracts/hardware/z80.hpp"
#include "logic/hardware/cpuz80/cpu_z80.hpp"

namespace {

class FlatMemory final : public velbra::contracts::hardware::Z80Bus {
 public:
  std::uint8_t read(std::uint16_t address, std::uint32_t) override { return memory[address]; }
  void write(std::uint16_t address, std::uint8_t value, std::uint32_t) override {
    memory[address] = value;
  }
  void idle(std::uint32_t) override {}
  std::array<std::uint8_t, 0x10000> memory{};
};

// An endless loop of loads, arithmetic, indexed and bit operations, stack traffic, a call and
// a short block copy: roughly the mix of a CP/M program.
const std::vector<std::uint8_t> kLoop = {
    0x31, 0x00, 0xF0,        // LD SP,$F000
    0xDD, 0x21, 0x00, 0x40,  // LD IX,$4000
    0x21, 0x00, 0x50,        // loop: LD HL,$5000
    0x06, 0x10,              // LD B,16
    0x7E,                    // inner: LD A,(HL)
    0x80,                    // ADD A,B
    0xDD, 0x86, 0x03,        // ADD A,(IX+3)
    0x77,                    // LD (HL),A
    0xCB, 0x27,              // SLA A
    0xDD, 0xCB, 0x05, 0x16,  // RL (IX+5)
    0x23,                    // INC HL
    0xC5,                    // PUSH BC
    0xCD, 0x30, 0x01,        // CALL sub
    0xC1,                    // POP BC
    0x10, 0xEE,              // DJNZ inner
    0x21, 0x00, 0x50,        // LD HL,$5000
    0x11, 0x00, 0x60,        // LD DE,$6000
    0x01, 0x08, 0x00,        // LD BC,8
    0xED, 0xB0,              // LDIR
    0xC3, 0x07, 0x01,        // JP loop
};
const std::vector<std::uint8_t> kSub = {
    0xED, 0x52,  // SBC HL,DE
    0x19,        // ADD HL,DE
    0xA9,        // XOR C
    0xE6, 0x0F,  // AND $0F
    0x28, 0x01,  // JR Z,+1
    0x3C,        // INC A
    0xC9,        // RET
};

void BM_Z80_TStatesPerSecond(benchmark::State& state) {
  FlatMemory memory;
  for (std::size_t i = 0; i < kLoop.size(); ++i) memory.memory[0x0100 + i] = kLoop[i];
  for (std::size_t i = 0; i < kSub.size(); ++i) memory.memory[0x0130 + i] = kSub[i];
  velbra::logic::hardware::CpuZ80 cpu(memory);
  velbra::contracts::hardware::Z80Registers r = cpu.registers();
  r.pc = 0x0100;
  cpu.setRegisters(r);
  std::uint64_t total = 0;
  for (auto _ : state) {
    total += cpu.run(1'000'000);
  }
  state.counters["tstates_per_s"] =
      benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Z80_TStatesPerSecond);

}  // namespace
