#pragma once
// A plug-in chip on a stand-in host: a real scheduler (12 master clocks per CPU cycle), two pad
// ports that record what they are sent, an optional tape line and the standard circuit
// catalog. Manifests start from a small valid one and are edited by JSON pointer.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "bootstrap/hardware/standard_circuit_catalog.hpp"
#include "contracts/hardware/cartridge_device.hpp"
#include "fc_runner/plugin_cartridge.hpp"
#include "infra/mappers/chip/mapper_chip.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "shared/core_error.hpp"

namespace velbra::chiptest {

namespace hw = contracts::hardware;
namespace mp = contracts::mappers;
using infra::mappers::MapperChip;
using nlohmann::json;

class RecordingIrq final : public hw::IrqOutput {
 public:
  void set(bool asserted) override {
    level = asserted;
    ++changes;
  }
  bool level = false;
  int changes = 0;
};

class FakeTape final : public hw::TapeLine {
 public:
  bool readLevel() override { return level; }
  void writeLevel(bool) override {}
  void setComparator(const hw::ComparatorSettings& settings) override { comparator = settings; }
  void setEdgeListener(EdgeListener l) override { listener = std::move(l); }
  bool level = false;
  hw::ComparatorSettings comparator;
  EdgeListener listener;
};

class FakeDevice final : public hw::CartridgeDevice {
 public:
  std::uint8_t read(std::string_view name, bool sideEffects) override {
    calls.push_back(std::string(sideEffects ? "read " : "peek ") + std::string(name));
    return 0x5A;
  }
  void write(std::string_view name, std::uint8_t value) override {
    calls.push_back("write " + std::string(name) + " " + std::to_string(value));
  }
  std::uint32_t get(std::string_view name) override {
    if (name != "count") throw std::out_of_range("设备没有这一项状态：" + std::string(name));
    return 7;
  }
  void reset(bool) override { calls.push_back("reset"); }
  void setEventHandler(hw::DeviceEventHandler h) override { handler = std::move(h); }
  std::vector<std::string> calls;
  hw::DeviceEventHandler handler;
};

class FakeHost final : public hw::CartridgeHost {
 public:
  std::int32_t controllerPortCount() const override { return 2; }
  void setPad(std::uint32_t port, std::uint8_t buttons) override {
    pads.emplace_back(port, buttons);
  }
  hw::TapeLine* tapeLine() override { return tape; }
  hw::Scheduler* scheduler() override { return withScheduler ? &clock : nullptr; }
  std::int64_t masterClocksPerCpuCycle() const override { return 12; }
  hw::CartridgeDevice* findDevice(std::string_view name) override {
    const auto found = devices.find(std::string(name));
    return found == devices.end() ? nullptr : found->second;
  }

  logic::hardware::MasterScheduler clock;
  bool withScheduler = true;
  FakeTape* tape = nullptr;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> pads;
  std::map<std::string, hw::CartridgeDevice*> devices;
};

// 32 KiB PRG ROM whose every byte is its offset's bank tag (offset >> 13 in the high nibble,
// low byte of the offset in the rest is not needed), 8 KiB CHR ROM, 8 KiB RAM.
inline json baseManifest() {
  return json::parse(R"({
    "id": "chip-test", "name": "测试", "version": "1.0.0", "apiVersion": 1,
    "publisher": "Velbra", "host": ["fc"], "match": [{"mapper": 0}],
    "storage": [
      {"id": "prg", "kind": "rom", "from": "file.prg"},
      {"id": "chr", "kind": "rom", "from": "file.chr", "fallback": {"kind": "ram", "size": 8192}},
      {"id": "wram", "kind": "ram", "size": 8192}
    ],
    "windows": [
      {"id": "prg", "bus": "cpu", "range": "$8000-$9FFF", "storage": ["prg", "wram"], "size": 8192, "access": "r"},
      {"id": "ram", "bus": "cpu", "range": "$6000-$7FFF", "storage": "wram", "size": 8192, "access": "rw"},
      {"id": "chr", "bus": "ppu", "range": "$0000-$1FFF", "storage": "chr", "size": 8192, "access": "rw"}
    ],
    "nametable": "header"
  })");
}

inline void edit(json& document, const std::string& pointer, const std::string& value) {
  const json::json_pointer at(pointer);
  if (value == "-") {
    document[at.parent_pointer()].erase(at.back());
  } else {
    document[at] = json::parse(value);
  }
}

// Bytes whose value names their 8 KiB bank and position: bank * 16 + (offset & 15).
inline std::vector<std::uint8_t> taggedBytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>((i >> 13) * 16 + (i & 15));
  return bytes;
}

inline mp::CartridgeImage image(std::size_t prgSize = 32768, std::size_t chrSize = 8192) {
  mp::CartridgeImage out;
  out.prgSize = prgSize;
  out.chrSize = chrSize;
  out.prg = taggedBytes(prgSize);
  out.chr = taggedBytes(chrSize);
  return out;
}

class ChipTest : public ::testing::Test {
 protected:
  std::unique_ptr<MapperChip> build(const json& manifest, std::string script = {},
                                    const mp::CartridgeImage& cart = image(),
                                    const hw::CartridgeHardware* hardware = nullptr) {
    return std::make_unique<MapperChip>(fctest::loadPlugin(manifest.dump(), std::move(script)),
                                        cart, irq, host, limits, &catalog, hardware);
  }

  // Scripts get ten seconds a call, so that a loaded machine running sanitizer code cannot trip
  // the 50 ms of the product in a test that is not about the limit; one that is sets the
  // product's limits before it builds.
  static mp::ScriptLimits generousLimits() {
    mp::ScriptLimits generous;
    generous.timeMilliseconds = 10'000;
    return generous;
  }
  mp::ScriptLimits limits = generousLimits();

  // The construction failure's message; fails the test when the chip builds.
  std::string buildFailure(const json& manifest, std::string script = {},
                           const mp::CartridgeImage& cart = image(),
                           const hw::CartridgeHardware* hardware = nullptr) {
    try {
      build(manifest, std::move(script), cart, hardware);
    } catch (const shared::CoreError& error) {
      return error.code() + " " + error.what();
    }
    return "built";
  }

  static std::uint8_t cpu(MapperChip& chip, std::uint16_t address) {
    const hw::BusValue v = chip.cpuSide().read(address);
    return v.drivenMask == 0xFF ? v.value : 0xEE;  // 0xEE stands for undriven in the tables
  }

  bootstrap::hardware::StandardCircuitCatalog catalog;
  RecordingIrq irq;
  FakeHost host;
};

}  // namespace velbra::chiptest
