// Cost of breakpoint conditions and of the breakpoint table on the bus path.

#include <array>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "logic/machine_debug/breakpoint_table.hpp"
#include "logic/machine_debug/condition_expression.hpp"

namespace {

using velbra::logic::machine_debug::AccessRecord;
using velbra::logic::machine_debug::BreakpointTable;
using velbra::logic::machine_debug::compileCondition;
using velbra::logic::machine_debug::ConditionExpression;
using velbra::logic::machine_debug::ExpressionContext;

class BenchMachine final : public ExpressionContext {
 public:
  velbra::contracts::hardware::CpuRegisters registers() override { return cpu; }
  std::uint8_t peek(std::uint16_t address) override { return memory[address]; }
  velbra::contracts::hardware::VideoPosition videoPosition() override { return {}; }

  velbra::contracts::hardware::CpuRegisters cpu{0xC000, 0x40, 1, 2, 0xFD, 0x24, 0};
  std::array<std::uint8_t, 0x10000> memory{};
};

void evaluate(benchmark::State& state, const char* text) {
  BenchMachine machine;
  machine.memory[0x10] = 1;
  const ConditionExpression expression = compileCondition(text);
  const AccessRecord access{0x2002, 0x80, false};
  for (auto _ : state) {
    machine.cpu.a = static_cast<std::uint8_t>(state.iterations());
    benchmark::DoNotOptimize(expression.evaluate(machine, access));
  }
  state.counters["evaluations/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(evaluate, literal, "1");
BENCHMARK_CAPTURE(evaluate, register_compare, "a == $40");
BENCHMARK_CAPTURE(evaluate, register_and_memory, "a == $40 && [$10] != 0");
BENCHMARK_CAPTURE(evaluate, access_record, "address == $2002 && value & $80 && !write");
BENCHMARK_CAPTURE(evaluate, arithmetic_mix,
                  "({$FFFE} + x * 3 - y) % 7 == 2 || (pc >> 8) == $C0 && sp < $F0");

// One bus read through the table as the probe sees it: four read entries, the matching one
// last, with a condition that does not hold so the walk never stops early.
void tableRead(benchmark::State& state) {
  BenchMachine machine;
  BreakpointTable table;
  table.setContext(&machine);
  table.add(velbra::contracts::hardware::BreakpointKind::read, 0x0000, 0x00FF, "");
  table.add(velbra::contracts::hardware::BreakpointKind::read, 0x0300, 0x03FF, "");
  table.add(velbra::contracts::hardware::BreakpointKind::write, 0x2000, 0x2007, "");
  table.add(velbra::contracts::hardware::BreakpointKind::read, 0x2002, 0x2002, "value == $FF");
  std::uint8_t value = 0;
  for (auto _ : state) {
    table.onAccess(0, 0x2002, value++ & 0x7F);
  }
  benchmark::DoNotOptimize(table.hitPending());
}
BENCHMARK(tableRead);

}  // namespace
