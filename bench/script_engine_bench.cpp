// The plug-in script engine: one register read through the script, and creating a context.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "infra/mappers/script/script_context.hpp"
#include "recording_script_bindings.hpp"

namespace {

using velbra::infra::mappers::ScriptBus;
using velbra::infra::mappers::ScriptContext;

velbra::contracts::mappers::ScriptHostDescription benchHost() {
  velbra::contracts::mappers::ScriptHostDescription host;
  host.windowNames = {"prg-8000", "prg-a000", "chr-0000", "chr-1000"};
  host.storageNames = {"prg-rom", "chr-rom", "prg-ram"};
  host.stateNames = {"command", "bank0", "bank1", "irqLatch"};
  host.headerJson = R"({"mapper":4,"prgSize":262144,"chrSize":131072})";
  host.padPortCount = 2;
  return host;
}

// One script register read, the cost the cartridge pays per access to such a register.
void BM_ScriptRegisterRead(benchmark::State& state) {
  velbra::tools::RecordingScriptBindings bindings;
  bindings.storage = {std::vector<std::uint8_t>(4), std::vector<std::uint8_t>(4),
                      std::vector<std::uint8_t>(4)};
  auto script = ScriptContext::create("bench",
                                      "let latch = 0x5A;\n"
                                      "export default { read(ctx, bus, address) {\n"
                                      "  return (latch ^ address) & 0xFF; } };\n",
                                      benchHost(), bindings, {});
  std::uint16_t address = 0x6000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(script->read(ScriptBus::cpu, address));
    address = static_cast<std::uint16_t>(0x6000 | ((address + 1) & 0xFF));
  }
}
BENCHMARK(BM_ScriptRegisterRead);

// A main.js of 200 lines: a register table and one small function per line.
std::string twoHundredLines() {
  std::string text = "const regs = new Uint8Array(256);\n";
  for (int i = 0; i < 196; ++i) {
    text += "function r" + std::to_string(i) + "(ctx, v) { regs[" + std::to_string(i % 256) +
            "] = v; return v + " + std::to_string(i) + "; }\n";
  }
  text += "export default { write(ctx, bus, address, value) { regs[address & 255] = value; },\n";
  text += "  read(ctx, bus, address) { return regs[address & 255]; } };\n";
  return text;
}

void BM_ScriptContextCreate(benchmark::State& state) {
  velbra::tools::RecordingScriptBindings bindings;
  bindings.storage = {std::vector<std::uint8_t>(4), std::vector<std::uint8_t>(4),
                      std::vector<std::uint8_t>(4)};
  const std::string module = twoHundredLines();
  for (auto _ : state) {
    auto script = ScriptContext::create("bench", module, benchHost(), bindings, {});
    benchmark::DoNotOptimize(script.get());
  }
}
BENCHMARK(BM_ScriptContextCreate)->Unit(benchmark::kMicrosecond);

}  // namespace
