#pragma once
// What the packaged-board tests put round a plug-in's chip: an IRQ line that keeps its level,
// a host with two pad ports and a clock, and ROM contents that name their place (PRG bytes
// bank8K * 16 + (offset & 15), CHR bytes their 1 KiB bank), so a read shows what is mapped.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bootstrap/hardware/standard_circuit_catalog.hpp"

#include "contracts/hardware/cartridge_device.hpp"
#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/signal_line.hpp"
#include "fc_runner/plugin_cartridge.hpp"
#include "infra/mappers/chip/mapper_chip.hpp"
#include "infra/mappers/plugin_package/package_reader.hpp"
#include "infra/mappers/registry/package_files.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"

namespace velbra::test::bare_board {

class LevelIrq final : public contracts::hardware::IrqOutput {
 public:
  void set(bool asserted) override { level = asserted; }
  bool level = false;
};

class BareHost final : public contracts::hardware::CartridgeHost {
 public:
  std::int32_t controllerPortCount() const override { return 2; }
  void setPad(std::uint32_t, std::uint8_t) override {}
  contracts::hardware::TapeLine* tapeLine() override { return nullptr; }
  contracts::hardware::Scheduler* scheduler() override { return &clock; }
  std::int64_t masterClocksPerCpuCycle() const override { return 12; }
  contracts::hardware::CartridgeDevice* findDevice(std::string_view) override { return nullptr; }
  logic::hardware::MasterScheduler clock;
};

inline std::vector<std::uint8_t> taggedPrg(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>((i >> 13) * 16 + (i & 15));
  return bytes;
}

inline std::vector<std::uint8_t> taggedChr(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i >> 10);
  return bytes;
}

// A tagged cartridge of the given sizes and header mirroring.
inline contracts::mappers::CartridgeImage imageOf(std::uint32_t mapper, std::size_t prgSize,
                                                  std::size_t chrSize, std::uint8_t mirroring = 0) {
  contracts::mappers::CartridgeImage image;
  image.mapper = mapper;
  image.mirroring = mirroring;
  image.prgSize = prgSize;
  image.chrSize = chrSize;
  image.prg = taggedPrg(prgSize);
  image.chr = taggedChr(chrSize);
  return image;
}

// A built-in package (as the build packs it) on its own chip over a cartridge, powered on.
struct PackagedBoard {
  PackagedBoard(const char* id, contracts::mappers::CartridgeImage cartridge)
      : image(std::move(cartridge)),
        chip(fctest::loadPlugin(packageOf(id).manifest, packageOf(id).script), image, irq, host,
             fctest::testScriptLimits(), &catalog, nullptr) {
    chip.reset(true);
  }

  static infra::mappers::PluginPackage packageOf(const char* id) {
    const std::filesystem::path packages = VELBRA_BUILTIN_PLUGINS_DIR;
    return infra::mappers::readPackageArchive(
        infra::mappers::readPackageBytes(packages / (std::string(id) + ".emap")));
  }

  void write(std::uint16_t address, std::uint8_t value) { chip.cpuSide().write(address, value); }
  std::uint8_t cpu(std::uint16_t address) { return chip.cpuSide().read(address).value; }
  std::uint8_t ppu(std::uint16_t address) { return chip.ppuSide().read(address).value; }

  const bootstrap::hardware::StandardCircuitCatalog catalog;
  contracts::mappers::CartridgeImage image;
  LevelIrq irq;
  BareHost host;
  infra::mappers::MapperChip chip;
};

}  // namespace velbra::test::bare_board
