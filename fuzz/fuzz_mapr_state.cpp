// A plug-in cartridge's "MAPR" section: the first byte picks how the input is used (the whole
// section, the saved section cut at a length, or the saved section with the input laid over
// it), the rest is the data. A section is either taken or refused with "hardware.stateCorrupt",
// and a refused one leaves the chip byte-identical. Reads past the end or allocations of a
// declared count show up as sanitizer or malloc-limit reports.
//
// With VELBRA_MAPR_STATE_SEEDS=DIR set, initialisation writes the saved section into DIR.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/state_stream.hpp"
#include "infra/mappers/chip/mapper_chip.hpp"
#include "infra/mappers/plugin_manifest/manifest_reader.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "shared/core_error.hpp"

namespace {

namespace hw = velbra::contracts::hardware;
namespace mp = velbra::contracts::mappers;
using velbra::infra::mappers::MapperChip;

class NullIrq final : public hw::IrqOutput {
 public:
  void set(bool) override {}
};

class Host final : public hw::CartridgeHost {
 public:
  std::int32_t controllerPortCount() const override { return 2; }
  void setPad(std::uint32_t, std::uint8_t) override {}
  hw::Scheduler* scheduler() override { return &clock; }
  std::int64_t masterClocksPerCpuCycle() const override { return 12; }
  velbra::logic::hardware::MasterScheduler clock;
};

constexpr const char* kManifest = R"({
  "id": "fuzz-chip", "name": "fuzz", "version": "1.0.0", "apiVersion": 1, "publisher": "Velbra",
  "host": ["fc"], "match": [{"mapper": 0}],
  "storage": [
    {"id": "prg", "kind": "rom", "from": "file.prg"},
    {"id": "chr", "kind": "rom", "from": "file.chr", "fallback": {"kind": "ram", "size": 8192}},
    {"id": "wram", "kind": "ram", "size": 2048}
  ],
  "windows": [
    {"id": "prg", "bus": "cpu", "range": "$8000-$FFFF", "storage": ["prg", "wram"], "size": 32768, "access": "r"},
    {"id": "ram", "bus": "cpu", "range": "$6000-$67FF", "storage": "wram", "size": 2048, "access": "rw"},
    {"id": "chr", "bus": "ppu", "range": "$0000-$1FFF", "storage": "chr", "size": 8192, "access": "rw"}
  ],
  "nametable": "custom",
  "state": [{"name": "a", "bits": 4, "description": "d"}, {"name": "b", "bits": 32, "description": "d"}]
})";

struct Rig {
  Host host;
  NullIrq irq;
  std::unique_ptr<MapperChip> chip;
  std::vector<std::uint8_t> baseline;
};

Rig& rig() {
  static Rig r;
  return r;
}

std::vector<std::uint8_t> save(const MapperChip& chip) {
  std::vector<std::uint8_t> out;
  chip.saveState(out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Rig& r = rig();
  auto plugin = std::make_shared<velbra::infra::mappers::LoadedPlugin>();
  plugin->manifest = velbra::infra::mappers::readManifestText(kManifest);
  mp::CartridgeImage image;
  image.prg.assign(16384, 0xEA);
  image.prgSize = image.prg.size();
  r.chip = std::make_unique<MapperChip>(plugin, image, r.irq, r.host, mp::ScriptLimits{}, nullptr,
                                        nullptr);
  r.chip->reset(true);
  r.chip->setBank(0, 1);
  r.chip->setState(1, 0x12345678);
  r.chip->mapNametable(1, "wram", 1);
  r.chip->writeStorage(2, 7, 0x77);
  r.chip->after("tick", 500);
  r.chip->after("idle", 10);
  r.chip->cancel("idle");
  r.baseline = save(*r.chip);
  if (const char* dir = std::getenv("VELBRA_MAPR_STATE_SEEDS")) {
    std::ofstream out(std::string(dir) + "/saved.state", std::ios::binary);
    out.put(0);
    out.write(reinterpret_cast<const char*>(r.baseline.data()),
              static_cast<std::streamsize>(r.baseline.size()));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Rig& r = rig();
  std::vector<std::uint8_t> stream;
  const std::uint8_t* rest = data + 1;
  const std::size_t restSize = size - 1;
  switch (data[0] % 3) {
    case 0:
      stream.assign(rest, rest + restSize);
      break;
    case 1: {  // the saved section cut short
      std::size_t cut = 0;
      for (std::size_t i = 0; i < restSize && i < 4; ++i) cut |= std::size_t{rest[i]} << (8 * i);
      stream.assign(r.baseline.begin(),
                    r.baseline.begin() + static_cast<std::ptrdiff_t>(cut % r.baseline.size()));
      break;
    }
    default: {  // the saved section with the input laid over it at an offset
      stream = r.baseline;
      if (restSize < 2) break;
      const std::size_t at = (std::size_t{rest[0]} | std::size_t{rest[1]} << 8) * 4 % stream.size();
      const std::size_t n = std::min(restSize - 2, stream.size() - at);
      std::memcpy(stream.data() + at, rest + 2, n);
    }
  }

  // Back to the baseline first (it always loads), then the input.
  {
    hw::StateReader in(r.baseline);
    r.chip->loadState(in);
  }
  try {
    hw::StateReader in(stream);
    r.chip->loadState(in);
    if (in.position() > in.size()) std::abort();
  } catch (const velbra::shared::CoreError& error) {
    if (error.code() != "hardware.stateCorrupt") {
      std::fprintf(stderr, "refused with %s: %s\n", error.code().c_str(), error.what());
      std::abort();
    }
    if (save(*r.chip) != r.baseline) {
      std::fprintf(stderr, "a refused section changed the chip: %s\n", error.what());
      std::abort();
    }
  }
  return 0;
}
