// FC saved states: the first byte picks one of the cartridges, the rest is the state. A state is
// either refused, leaving the machine byte-identical, or taken, and then one frame runs without a
// sanitizer report: one frame reaches every part a loaded state sets going (the CPU, the picture
// and sound units, DMA, the pending events), and keeps a run to a few milliseconds.
//
// With VELBRA_FC_STATE_SEEDS=DIR set, initialisation writes real states of every cartridge at
// several points of their run into DIR first.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fc_runner/test_rom_runner.hpp"
#include "shared/core_error.hpp"

namespace {

using velbra::fctest::TestRomRunner;

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Machine {
  std::unique_ptr<TestRomRunner> runner;
  std::vector<std::uint8_t> baseline;
};

std::vector<Machine>& machines() {
  static std::vector<Machine> list;
  return list;
}

void writeSeed(const std::filesystem::path& dir, const std::string& name, std::uint8_t which,
               const std::vector<std::uint8_t>& state) {
  std::ofstream out(dir / name, std::ios::binary);
  out.put(static_cast<char>(which));
  out.write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::filesystem::path repo = VELBRA_REPO_DIR;
  const std::filesystem::path data = repo / ".." / "shared" / "testdata" / "nes";
  // Cartridges whose boards keep saved states (the runner's circuit boards refuse them).
  std::vector<std::filesystem::path> roms = {repo / "tests/fc_machine/fixtures/demo.nes",
                                             data / "nestest.nes"};
  const char* seeds = std::getenv("VELBRA_FC_STATE_SEEDS");
  for (const auto& rom : roms) {
    const auto file = readFile(rom);
    if (file.empty()) continue;
    Machine m;
    m.runner = std::make_unique<TestRomRunner>(file);
    auto& machine = m.runner->machine();
    machine.powerOn();
    for (int frame = 1; frame <= 30; ++frame) {
      machine.runFrame();
      if (seeds != nullptr && frame % 10 == 0) {
        machine.runMasterCycles(12 * 1234);  // mid-frame, with events pending
        writeSeed(seeds, rom.stem().string() + "-" + std::to_string(frame) + ".state",
                  static_cast<std::uint8_t>(machines().size()), machine.saveState());
      }
    }
    m.baseline = machine.saveState();
    machines().push_back(std::move(m));
  }
  if (machines().empty()) {
    std::fprintf(stderr, "fuzz_fc_state: no cartridge found\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Machine& m = machines()[data[0] % machines().size()];
  auto& machine = m.runner->machine();
  machine.loadState(m.baseline);
  try {
    machine.loadState({data + 1, size - 1});
  } catch (const velbra::shared::CoreError&) {
    if (machine.saveState() != m.baseline) {
      std::fprintf(stderr, "a refused state changed the machine\n");
      std::abort();
    }
    return 0;
  }
  try {
    machine.runFrame();
  } catch (const velbra::shared::CoreError&) {
    // A state the machine takes may still stop it the defined way (a jammed CPU).
  }
  return 0;
}
