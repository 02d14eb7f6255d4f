// Each built-in board's registers on its packaged plug-in: writes switch the banks the board's
// documentation gives, the fixed banks stay, bus conflicts AND the written value with the ROM
// byte, and the script boards wire the nametables. ROM bytes name their place: bank8K * 16 +
// (offset & 15), CHR bytes their 1 KiB bank, so a read shows which part is mapped.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bootstrap/hardware/standard_circuit_catalog.hpp"
#include "contracts/hardware/cartridge_device.hpp"
#include "fc_runner/plugin_cartridge.hpp"
#include "infra/mappers/chip/mapper_chip.hpp"
#include "infra/mappers/plugin_package/package_reader.hpp"
#include "infra/mappers/registry/package_files.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"

namespace velbra::test {
namespace {

namespace hw = contracts::hardware;
namespace mp = contracts::mappers;
using infra::mappers::MapperChip;

class QuietIrq final : public hw::IrqOutput {
 public:
  void set(bool asserted) override { level = asserted; }
  bool level = false;
};

class BareHost final : public hw::CartridgeHost {
 public:
  std::int32_t controllerPortCount() const override { return 2; }
  void setPad(std::uint32_t, std::uint8_t) override {}
  hw::TapeLine* tapeLine() override { return nullptr; }
  hw::Scheduler* scheduler() override { return &clock; }
  std::int64_t masterClocksPerCpuCycle() const override { return 12; }
  hw::CartridgeDevice* findDevice(std::string_view) override { return nullptr; }
  logic::hardware::MasterScheduler clock;
};

std::vector<std::uint8_t> tagged(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>((i >> 13) * 16 + (i & 15));
  return bytes;
}

// CHR bytes name their 1 KiB bank.
std::vector<std::uint8_t> taggedChr(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i >> 10);
  return bytes;
}

struct Access {
  bool ppu;
  std::uint16_t address;
  std::uint8_t value;  // written, or expected when read
};

constexpr Access cpuWrite(std::uint16_t a, std::uint8_t v) {
  return {false, a, v};
}
constexpr Access cpuRead(std::uint16_t a, std::uint8_t v) {
  return {false, a, v};
}
constexpr Access ppuWrite(std::uint16_t a, std::uint8_t v) {
  return {true, a, v};
}
constexpr Access ppuRead(std::uint16_t a, std::uint8_t v) {
  return {true, a, v};
}

struct BoardCase {
  const char* name;
  const char* id;
  std::size_t prgSize, chrSize;
  std::vector<Access> writes;
  std::vector<Access> reads;
  std::uint32_t nametable = 0;  // expected MapperChip::NametableMode, 0: not checked
};

// Five serial MMC1 writes of the low five bits of `value` to `address`.
std::vector<Access> mmc1(std::uint16_t address, std::uint8_t value) {
  std::vector<Access> out;
  for (int bit = 0; bit < 5; ++bit) out.push_back(cpuWrite(address, (value >> bit) & 1));
  return out;
}

std::vector<Access> join(std::initializer_list<std::vector<Access>> parts) {
  std::vector<Access> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<BoardCase> boardCases() {
  using MC = MapperChip;
  return {
      {"nrom 16 KiB mirrors",
       "nrom",
       16384,
       8192,
       {},
       {cpuRead(0x8000, 0x00), cpuRead(0xC000, 0x00), cpuRead(0xE005, 0x15), ppuRead(0x1003, 4)}},
      {"cnrom switches CHR",
       "cnrom",
       32768,
       32768,
       {cpuWrite(0x800F, 0x02)},
       {ppuRead(0x0000, 16), ppuRead(0x1001, 20), cpuRead(0xC000, 0x20)}},
      {"cnrom bus conflict",
       "cnrom",
       32768,
       32768,
       {cpuWrite(0x8000, 0x03)},
       {ppuRead(0x0000, 0x00)}},
      {"uxrom switches $8000, keeps $C000 last",
       "uxrom",
       131072,
       0,
       {cpuWrite(0xC00F, 0x03)},
       {cpuRead(0x8000, 0x60), cpuRead(0xA000, 0x70), cpuRead(0xC000, 0xE0),
        cpuRead(0xE000, 0xF0)}},
      {"uxrom bus conflict", "uxrom", 131072, 0, {cpuWrite(0xC000, 0x03)}, {cpuRead(0x8000, 0x00)}},
      {"axrom bank and page 1",
       "axrom",
       131072,
       0,
       {cpuWrite(0x8000, 0x12)},
       {cpuRead(0x8000, 0x80), cpuRead(0xE000, 0xB0)},
       MC::kSingle1},
      {"axrom page 0",
       "axrom",
       131072,
       0,
       {cpuWrite(0x8000, 0x11), cpuWrite(0x8000, 0x01)},
       {cpuRead(0x8000, 0x40)},
       MC::kSingle0},
      {"gxrom PRG from bits 4-5, CHR from bits 0-1",
       "gxrom",
       131072,
       32768,
       {cpuWrite(0x800F, 0x0F), cpuWrite(0xE00F, 0x32)},
       {cpuRead(0x8000, 0xC0), ppuRead(0x0000, 16)}},
      {"bnrom switches 32 KiB",
       "bnrom",
       131072,
       0,
       {cpuWrite(0xE00F, 0x02)},
       {cpuRead(0x8000, 0x80), cpuRead(0xE000, 0xB0)}},
      {"nina-001 PRG and two 4 KiB CHR",
       "nina-001",
       65536,
       32768,
       {cpuWrite(0x7FFD, 0x01), cpuWrite(0x7FFE, 0x05), cpuWrite(0x7FFF, 0x02)},
       {cpuRead(0x8000, 0x40), ppuRead(0x0000, 20), ppuRead(0x1000, 8)}},
      {"color-dreams PRG bits 0-1, CHR bits 4-7",
       "color-dreams",
       131072,
       65536,
       {cpuWrite(0xE00F, 0x21)},
       {cpuRead(0x8000, 0x40), ppuRead(0x0000, 16)}},
      {"cprom switches the upper 4 KiB of CHR RAM",
       "cprom",
       32768,
       0,
       {cpuWrite(0x800F, 0x01), ppuWrite(0x1000, 0x55)},
       {ppuRead(0x1000, 0x55), ppuRead(0x0000, 0x00)}},
      {"cprom bank 0 at $1000 is the fixed half",
       "cprom",
       32768,
       0,
       {cpuWrite(0x800F, 0x00), ppuWrite(0x1000, 0x66)},
       {ppuRead(0x0000, 0x66)}},
      {"camerica has no bus conflict",
       "camerica",
       131072,
       8192,
       {cpuWrite(0xC000, 0x03)},
       {cpuRead(0x8000, 0x60), cpuRead(0xC000, 0xE0)}},
      {"jaleco-jf11 at $6000",
       "jaleco-jf11",
       131072,
       65536,
       {cpuWrite(0x6000, 0x23)},
       {cpuRead(0x8000, 0x80), ppuRead(0x0000, 24)}},
      {"nina-03-06 answers with A8 set",
       "nina-03-06",
       65536,
       65536,
       {cpuWrite(0x4100, 0x0D)},
       {cpuRead(0x8000, 0x40), ppuRead(0x0000, 40)}},
      {"nina-03-06 ignores A8 clear",
       "nina-03-06",
       65536,
       65536,
       {cpuWrite(0x4200, 0x0D)},
       {cpuRead(0x8000, 0x00), ppuRead(0x0000, 0)}},
      {"un1rom PRG from bits 2-4",
       "un1rom",
       131072,
       8192,
       {cpuWrite(0xC00F, 0x0C)},
       {cpuRead(0x8000, 0x60), cpuRead(0xC000, 0xE0)}},
      {"unrom-180 switches $C000",
       "unrom-180",
       131072,
       8192,
       {cpuWrite(0x800F, 0x03)},
       {cpuRead(0x8000, 0x00), cpuRead(0xC000, 0x60)}},
      {"mmc2 $8000 switches, the last three fixed",
       "mmc2",
       131072,
       131072,
       {cpuWrite(0xA000, 2), cpuWrite(0xB000, 4), cpuWrite(0xC000, 4), cpuWrite(0xF000, 1)},
       {cpuRead(0x8000, 0x20), cpuRead(0xA000, 0xD0), cpuRead(0xE000, 0xF0), ppuRead(0x0000, 16)},
       MC::kHorizontal},
      {"mmc4 16 KiB PRG",
       "mmc4",
       131072,
       131072,
       {cpuWrite(0xA000, 3)},
       {cpuRead(0x8000, 0x60), cpuRead(0xC000, 0xE0)}},
      {"bandai-74161 PRG bits 4-7 (bit 4 lost to the ROM byte), CHR bits 0-3",
       "bandai-74161",
       131072,
       65536,
       {cpuWrite(0xC00F, 0x32)},
       {cpuRead(0x8000, 0x40), ppuRead(0x0000, 16)}},
      {"sunsoft-2-93 PRG bits 4-6",
       "sunsoft-2-93",
       131072,
       0,
       {cpuWrite(0xC00F, 0x20)},
       {cpuRead(0x8000, 0x40), cpuRead(0xC000, 0xE0)}},
      {"jaleco-jf05 swaps the two CHR bits",
       "jaleco-jf05",
       32768,
       32768,
       {cpuWrite(0x6000, 0x01)},
       {ppuRead(0x0000, 16)}},
      {"bandai-152 page 1",
       "bandai-152",
       131072,
       65536,
       {cpuWrite(0xC00F, 0xA3)},
       {cpuRead(0x8000, 0x40), ppuRead(0x0000, 24)},
       MC::kSingle1},
      {"sunsoft-2-89 CHR bit 3 from bit 7",
       "sunsoft-2-89",
       131072,
       131072,
       {cpuWrite(0xC00F, 0x81)},
       {cpuRead(0x8000, 0x00), ppuRead(0x0000, 72)},
       MC::kSingle0},
      {"namco-118 banks", "namco-118", 131072, 65536,
       {cpuWrite(0x8000, 0), cpuWrite(0x8001, 0x05), cpuWrite(0x8000, 2), cpuWrite(0x8001, 0x09),
        cpuWrite(0x8000, 7), cpuWrite(0x8001, 0x03)},
       {ppuRead(0x0000, 4), ppuRead(0x0400, 5), ppuRead(0x1000, 9), cpuRead(0xA000, 0x30),
        cpuRead(0xC000, 0xE0), cpuRead(0xE000, 0xF0)}},
      {"irem-tam-s1 switches $C000, vertical", "irem-tam-s1", 131072, 8192, {cpuWrite(0x8000, 0x82)},
       {cpuRead(0x8000, 0xE0), cpuRead(0xC000, 0x40)}, MC::kVertical},
      {"camerica-quattro block and page", "camerica-quattro", 131072, 0,
       {cpuWrite(0x8000, 0x08), cpuWrite(0xC000, 0x02)}, {cpuRead(0x8000, 0xC0), cpuRead(0xC000, 0xE0)}},
      {"vrc1 PRG, CHR with the fifth bit, horizontal", "vrc1", 131072, 131072,
       {cpuWrite(0x8000, 0x03), cpuWrite(0xC000, 0x05), cpuWrite(0x9000, 0x03), cpuWrite(0xE000, 0x02),
        cpuWrite(0xF000, 0x01)},
       {cpuRead(0x8000, 0x30), cpuRead(0xC000, 0x50), cpuRead(0xE000, 0xF0), ppuRead(0x0000, 72),
        ppuRead(0x1000, 4)},
       MC::kHorizontal},
      {"mmc1 power-on: last 16 KiB fixed at $C000", "mmc1", 131072, 0, {}, {cpuRead(0xC000, 0xE0)}},
      {"mmc1 mode 3 switches $8000",
       "mmc1",
       131072,
       0,
       mmc1(0xE000, 0x05),
       {cpuRead(0x8000, 0xA0), cpuRead(0xC000, 0xE0)}},
      {"mmc1 mode 2 fixes $8000 first",
       "mmc1",
       131072,
       0,
       join({mmc1(0x8000, 0x0B), mmc1(0xE000, 0x05)}),
       {cpuRead(0x8000, 0x00), cpuRead(0xC000, 0xA0)},
       MC::kHorizontal},
      {"mmc1 32 KiB mode ignores bit 0",
       "mmc1",
       131072,
       0,
       join({mmc1(0x8000, 0x02), mmc1(0xE000, 0x05)}),
       {cpuRead(0x8000, 0x80), cpuRead(0xC000, 0xA0)},
       MC::kVertical},
      {"mmc1 4 KiB CHR",
       "mmc1",
       32768,
       32768,
       join({mmc1(0x8000, 0x1C), mmc1(0xA000, 0x03), mmc1(0xC000, 0x06)}),
       {ppuRead(0x0000, 12), ppuRead(0x1000, 24)},
       MC::kSingle0},
      {"mmc1 8 KiB CHR ignores bit 0",
       "mmc1",
       32768,
       32768,
       join({mmc1(0x8000, 0x0C), mmc1(0xA000, 0x03)}),
       {ppuRead(0x0000, 8), ppuRead(0x1000, 12)}},
      {"mmc1 bit 7 resets the shift and sets mode 3",
       "mmc1",
       131072,
       0,
       join(
           {mmc1(0x8000, 0x02), {cpuWrite(0x8000, 1), cpuWrite(0x8000, 0x80)}, mmc1(0xE000, 0x02)}),
       {cpuRead(0x8000, 0x40), cpuRead(0xC000, 0xE0)}},
  };
}

TEST(BuiltInBoards, RegistersMapTheDocumentedBanks) {
  const std::filesystem::path packages = VELBRA_BUILTIN_PLUGINS_DIR;
  const bootstrap::hardware::StandardCircuitCatalog catalog;
  for (const auto& c : boardCases()) {
    SCOPED_TRACE(c.name);
    const auto package = infra::mappers::readPackageArchive(
        infra::mappers::readPackageBytes(packages / (std::string(c.id) + ".emap")));
    mp::CartridgeImage image;
    image.prgSize = c.prgSize;
    image.chrSize = c.chrSize;
    image.prg = tagged(c.prgSize);
    image.chr = taggedChr(c.chrSize);
    QuietIrq irq;
    BareHost host;
    MapperChip chip(fctest::loadPlugin(package.manifest, package.script), image, irq, host,
                    mp::ScriptLimits{}, &catalog, nullptr);
    chip.reset(true);
    for (const auto& w : c.writes)
      (w.ppu ? chip.ppuSide() : chip.cpuSide()).write(w.address, w.value);
    for (const auto& r : c.reads) {
      const hw::BusValue got = (r.ppu ? chip.ppuSide() : chip.cpuSide()).read(r.address);
      EXPECT_EQ(got.drivenMask, 0xFF) << std::hex << r.address;
      EXPECT_EQ(got.value, r.value) << (r.ppu ? "PPU $" : "CPU $") << std::hex << r.address;
    }
    if (c.nametable != 0) {
      EXPECT_EQ(chip.nametableMode(), c.nametable);
    }
  }
}

}  // namespace
}  // namespace velbra::test
