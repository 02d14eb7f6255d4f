#pragma once
// The inspector over the real runtime and the real FC machine, with a small cartridge that
// declares storages, decodes addresses and has script state the way a plug-in cartridge does:
//   CPU $8000-$FFFF: "prg" (16 or 32 KB ROM, mirrored); $6000-$6FFF: "wram" (8 KB RAM, the first
//   4 KB); $7000-$7FFF: a window with nothing mapped; $5000-$5FFF: a script register; $4020-$4FFF:
//   nothing. PPU $0000-$1FFF: "chr" (8 KB ROM); nametables on the board, vertical, except the
//   fourth, which is the cartridge's own.
// Debug files go to a fresh folder per test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bootstrap/fc_machine/fc_machine.hpp"
#include "contracts/hardware/storage_region.hpp"
#include "contracts/mappers/mapper_factory.hpp"
#include "contracts/runtime/machine_factory.hpp"
#include "infra/output/debug_text_file_writer.hpp"
#include "logic/inspector/local_inspector_service.hpp"
#include "logic/runtime/simulation_runtime.hpp"
#include "recording_sinks.hpp"
#include "shared/core_error.hpp"

namespace velbra::inspectortest {

namespace hw = contracts::hardware;
namespace fs = std::filesystem;

class VectorRegion final : public hw::StorageRegion {
 public:
  VectorRegion(std::vector<std::uint8_t> bytes, bool writable)
      : bytes(std::move(bytes)), writable_(writable) {}
  bool isWritable() const override { return writable_; }
  std::uint64_t size() const override { return bytes.size(); }
  std::uint8_t read(std::uint64_t offset) const override { return bytes.at(offset); }
  bool write(std::uint64_t offset, std::uint8_t value) override {
    if (!writable_ || offset >= bytes.size()) return false;
    bytes[offset] = value;
    return true;
  }
  void readRange(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset > bytes.size() || out.size() > bytes.size() - offset) {
      throw shared::CoreError("hardware.storageOutOfRange", "读取范围超出存储区的容量");
    }
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  }
  std::vector<std::uint8_t> bytes;

 private:
  bool writable_;
};

class ScriptedCartridge final : public contracts::mappers::MapperCartridge {
 public:
  explicit ScriptedCartridge(std::vector<std::uint8_t> prg)
      : prg_(std::move(prg), false),
        wram_(std::vector<std::uint8_t>(0x2000, 0), true),
        chr_(std::vector<std::uint8_t>(0x2000, 0), false) {}

  hw::BusDevice& cpuSide() override { return cpu_; }
  hw::BusDevice& ppuSide() override { return ppu_; }
  // The fourth nametable ($2C00) is the cartridge's own memory.
  hw::NametableMapping nametableMapping(std::uint16_t address) override {
    if ((address & 0x0C00) == 0x0C00) return {false, 0};
    return {true, static_cast<std::uint8_t>((address >> 10) & 1)};
  }
  void reset(bool) override {}
  void input(const hw::InputEvent*) override {}
  bool wantsPpuAddresses() const override { return false; }
  void ppuAddressObserved(std::uint16_t) override {}
  void saveState(std::vector<std::uint8_t>&) const override {}
  void loadState(hw::StateReader&) override {}
  std::optional<contracts::mappers::ScriptFailure> scriptError() const override {
    return std::nullopt;
  }

  std::vector<hw::CartridgeStorage> storages() const override {
    return {{"prg", 0, prg_.size(), false},
            {"wram", 1, wram_.size(), false},
            {"chr", 0, chr_.size(), false}};
  }
  hw::StorageRegion* storage(std::string_view id) override {
    if (id == "prg") return &prg_;
    if (id == "wram") return &wram_;
    if (id == "chr") return &chr_;
    return nullptr;
  }
  bool pokeStorage(std::string_view id, std::uint64_t offset, std::uint8_t value) override {
    hw::StorageRegion* region = storage(id);
    return region != nullptr && region->write(offset, value);
  }
  hw::CartridgeAddress describeAddress(bool ppuSide, std::uint16_t address) const override {
    using A = hw::CartridgeAddress;
    if (ppuSide) {
      if (address < 0x2000) return {A::kStorage, "chr", address, true};
      if ((address & 0x0C00) == 0x0C00) return {A::kFourScreen, "", address & 0x3FFu, true};
      return {A::kNone, "", 0, true};
    }
    if (address >= 0x8000) return {A::kStorage, "prg", (address - 0x8000u) % prg_.size(), true};
    if (address >= 0x7000) return {A::kStorage, "wram", 0, false};
    if (address >= 0x6000) return {A::kStorage, "wram", address - 0x6000u, true};
    if (address >= 0x5000) return {A::kRegister, "", 0, true};
    return {A::kNone, "", 0, true};
  }
  std::vector<std::string> stateItems() const override {
    std::vector<std::string> items{"prgBank", "latch"};
    for (int i = 0; i < extraItems; ++i) items.push_back("r" + std::to_string(i));
    return items;
  }
  std::optional<std::uint32_t> stateValue(std::string_view name) const override {
    if (name == "prgBank") return prgBank;
    if (name.size() > 1 && name[0] == 'r') {
      const int index = std::stoi(std::string(name.substr(1)));
      if (index < extraItems) return static_cast<std::uint32_t>(index);
    }
    return std::nullopt;  // "latch" has no value
  }

  int extraItems = 0;  // "r0", "r1", ... with their index as value
  std::uint32_t prgBank = 3;
  std::uint8_t registerValue = 0;

 private:
  class Cpu final : public hw::BusDevice {
   public:
    explicit Cpu(ScriptedCartridge& cart) : cart_(cart) {}
    hw::BusValue read(std::uint16_t address) override { return peek(address); }
    void write(std::uint16_t address, std::uint8_t value) override {
      if (address >= 0x6000 && address < 0x7000) cart_.wram_.bytes[address - 0x6000] = value;
      if (address >= 0x5000 && address < 0x6000) cart_.registerValue = value;
    }
    hw::BusValue peek(std::uint16_t address) override {
      if (address >= 0x8000)
        return hw::driven(cart_.prg_.bytes[(address - 0x8000) % cart_.prg_.size()]);
      if (address >= 0x6000 && address < 0x7000)
        return hw::driven(cart_.wram_.bytes[address - 0x6000]);
      return hw::kUndriven;
    }

   private:
    ScriptedCartridge& cart_;
  };
  class Ppu final : public hw::BusDevice {
   public:
    explicit Ppu(ScriptedCartridge& cart) : cart_(cart) {}
    hw::BusValue read(std::uint16_t address) override { return peek(address); }
    void write(std::uint16_t, std::uint8_t) override {}
    hw::BusValue peek(std::uint16_t address) override {
      return address < 0x2000 ? hw::driven(cart_.chr_.bytes[address]) : hw::kUndriven;
    }

   private:
    ScriptedCartridge& cart_;
  };

  VectorRegion prg_;
  VectorRegion wram_;
  VectorRegion chr_;
  Cpu cpu_{*this};
  Ppu ppu_{*this};
};

// 32 KB of PRG: the program at $8000, the reset vector pointing at it.
inline std::vector<std::uint8_t> prgWithProgram(const std::vector<std::uint8_t>& program,
                                                std::size_t size = 0x8000) {
  std::vector<std::uint8_t> prg(size, 0xEA);  // NOP
  std::copy(program.begin(), program.end(), prg.begin());
  prg[size - 4] = 0x00;  // reset -> $8000
  prg[size - 3] = 0x80;
  prg[size - 6] = 0x00;  // nmi -> $8000
  prg[size - 5] = 0x80;
  prg[size - 2] = 0x00;  // irq/brk -> $8000
  prg[size - 1] = 0x80;
  return prg;
}

class FcHosts final : public contracts::runtime::MachineFactory {
 public:
  std::unique_ptr<hw::Machine> createHost(const std::string&) override {
    return std::make_unique<bootstrap::FcMachine>();
  }
  // A bare FC with an empty slot: the machine without a cartridge.
  std::unique_ptr<hw::Machine> createMachine(const std::string&, std::span<const std::uint8_t>,
                                             const contracts::runtime::MachineOptions&) override {
    return std::make_unique<bootstrap::FcMachine>();
  }
};

class ScriptedCartridges final : public contracts::mappers::MapperFactory {
 public:
  contracts::mappers::PluginMatch match(const contracts::mappers::CartridgeImage&) override {
    return {};
  }
  std::unique_ptr<contracts::mappers::MapperCartridge> create(
      const contracts::mappers::PluginMatch&, const contracts::mappers::CartridgeImage&,
      hw::IrqOutput&, hw::CartridgeHost&) override {
    auto card = std::make_unique<ScriptedCartridge>(prg);
    card->extraItems = extraItems;
    last = card.get();
    return card;
  }
  std::vector<std::uint8_t> prg = prgWithProgram({});
  int extraItems = 0;
  ScriptedCartridge* last = nullptr;  // touch only inside jobs
};

class InspectorRig {
 public:
  InspectorRig() {
    folder = fs::temp_directory_path() /
             ("velbra-inspector-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    logic::runtime::RuntimeDependencies deps;
    deps.machineFactory = std::make_shared<FcHosts>();
    deps.mapperFactory = cartridges;
    deps.events = events;
    deps.framesPerSecond = 0;
    runtime = std::make_shared<logic::runtime::SimulationRuntime>(std::move(deps));
    files = std::make_shared<infra::output::DebugTextFileWriter>([dir = folder] { return dir; });
    inspector = std::make_shared<logic::inspector::LocalInspectorService>(runtime, events, files);
  }
  ~InspectorRig() {
    inspector.reset();
    runtime->shutdown();
    fs::remove_all(folder);
  }

  void insert(std::vector<std::uint8_t> prg = prgWithProgram({}), bool powerOn = true) {
    cartridges->prg = std::move(prg);
    contracts::runtime::CartridgeInsertion insertion;
    insertion.match.host = "fc";
    insertion.powerOn = powerOn;
    runtime->insertCartridge(std::move(insertion));
  }
  void bootBare() { runtime->bootMachine({"fc", {}, "", true, false, false, false, false}); }

  std::vector<testsupport::RecordingEvents::Event> stateChanges() const {
    std::vector<testsupport::RecordingEvents::Event> out;
    for (auto& event : events->events()) {
      if (event.name == "inspector.stateChanged") out.push_back(event);
    }
    return out;
  }

  static std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path folder;
  std::shared_ptr<testsupport::RecordingEvents> events =
      std::make_shared<testsupport::RecordingEvents>();
  std::shared_ptr<ScriptedCartridges> cartridges = std::make_shared<ScriptedCartridges>();
  std::shared_ptr<logic::runtime::SimulationRuntime> runtime;
  std::shared_ptr<infra::output::DebugTextFileWriter> files;
  std::shared_ptr<logic::inspector::LocalInspectorService> inspector;
};

}  // namespace velbra::inspectortest
