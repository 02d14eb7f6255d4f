// Booting disks through the built-in Disk II firmware: a boot disk made here loads its first
// sector at $0800, then reads two more through the firmware's sector read at $Cn5C.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bootstrap/apple2/apple2_machine.hpp"
#include "bootstrap/apple2e/apple2e_machine.hpp"
#include "logic/filemanager/sector_image.hpp"
#include "testdata.hpp"

namespace velbra::bootstrap {
namespace {

namespace hw = contracts::hardware;

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A system ROM of `size` bytes ending at $FFFF whose reset starts the slot-6 firmware.
std::vector<std::uint8_t> bootRom(std::size_t size) {
  std::vector<std::uint8_t> rom(size, 0);
  const std::size_t top = size - 0x100;  // $FF00
  rom[top] = 0x4C;                       // JMP $C600
  rom[top + 1] = 0x00;
  rom[top + 2] = 0xC6;
  rom[size - 4] = 0x00;  // reset vector $FF00
  rom[size - 3] = 0xFF;
  return rom;
}

// A 140 KB DOS-order image whose track 0 physical sectors 0-2 hold the boot code.
std::vector<std::uint8_t> bootDisk() {
  const std::vector<std::uint8_t> code = readFile(VELBRA_TEST_ROM_DIR "/apple2_bootdisk.bin");
  EXPECT_EQ(code.size(), 768u);
  std::vector<std::uint8_t> image(35 * 16 * 256, 0);
  for (std::size_t logical = 0; logical < 16; ++logical) {
    const std::size_t physical = logic::filemanager::kDosLogicalToPhysical[logical];
    if (physical < 3 && code.size() == 768) {
      std::copy_n(code.begin() + static_cast<std::ptrdiff_t>(physical * 256), 256,
                  image.begin() + static_cast<std::ptrdiff_t>(logical * 256));
    }
  }
  return image;
}

std::string textRow(hw::MachineDebugger& debugger, std::uint16_t address, std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  debugger.readMemory("cpu", address, bytes);
  std::string text;
  for (std::uint8_t b : bytes) text += static_cast<char>(b & 0x7F);
  return text;
}

struct Model {
  const char* name;
  std::function<std::unique_ptr<hw::Machine>(std::shared_ptr<logic::hardware::StandardFloppyDrive>)>
      make;
};

class DiskBoot : public ::testing::TestWithParam<Model> {};

TEST_P(DiskBoot, BootSectorLoadsTwoMoreThroughTheSectorRead) {
  auto drive = std::make_shared<logic::hardware::StandardFloppyDrive>();
  drive->insert(bootDisk(), false, "boot.dsk");
  std::unique_ptr<hw::Machine> machine = GetParam().make(drive);
  machine->powerOn();
  hw::MachineDebugger& debugger = *machine->debugger();
  for (int frame = 0; frame < 120 && textRow(debugger, 0x0500, 7) != "STAGE 3"; ++frame) {
    machine->runFrame();
  }
  EXPECT_EQ(textRow(debugger, 0x0400, 4), "BOOT");
  EXPECT_EQ(textRow(debugger, 0x0480, 7), "STAGE 2");
  EXPECT_EQ(textRow(debugger, 0x0500, 7), "STAGE 3");
  std::vector<std::uint8_t> zeroPage(0x100);
  debugger.readMemory("cpu", 0, zeroPage);
  EXPECT_EQ(zeroPage[0x2B], 0x60) << "slot * 16";
  std::vector<std::uint8_t> x(1);
  debugger.readMemory("cpu", 0x0200, x);
  EXPECT_EQ(x[0], 0x60) << "X at $0801";
}

INSTANTIATE_TEST_SUITE_P(
    Models, DiskBoot,
    ::testing::Values(
        Model{"apple2plus",
              [](auto drive) {
                return std::make_unique<Apple2Machine>(Apple2Variant{true}, bootRom(0x3000),
                                                       nullptr, nullptr, drive, nullptr, false,
                                                       false, nullptr);
              }},
        Model{"apple2e",
              [](auto drive) {
                return std::make_unique<Apple2eMachine>(Apple2eVariant{false}, bootRom(0x4000),
                                                        nullptr, nullptr, drive, nullptr, false,
                                                        false, nullptr);
              }},
        Model{"apple2ee",
              [](auto drive) {
                return std::make_unique<Apple2eMachine>(Apple2eVariant{true}, bootRom(0x4000),
                                                        nullptr, nullptr, drive, nullptr, false,
                                                        false, nullptr);
              }}),
    [](const auto& info) { return std::string(info.param.name); });

// Real boot disks: their boot code reads its next sectors through $Cn5C and then runs the next
// stage. Past that they call Apple's system ROM, which is not ours: the ROM here answers every
// call with RTS, and the test stops at the stage's entry.
struct SharedDisk {
  const char* path;
  std::uint16_t stage, stageEnd;  // where the boot code runs what it read
};

class SharedBootDisk : public ::testing::TestWithParam<SharedDisk> {};

TEST_P(SharedBootDisk, BootCodeReadsItsNextStageThroughTheFirmware) {
  const auto path = testsupport::testdataPath(GetParam().path);
  VELBRA_REQUIRE_DATA(path);
  auto drive = std::make_shared<logic::hardware::StandardFloppyDrive>();
  drive->insert(testsupport::readFileBytes(path), true, path.filename().string());
  std::vector<std::uint8_t> rom(0x3000, 0x60);  // RTS everywhere
  rom[0x2F00] = 0x4C;                           // $FF00: JMP $C600
  rom[0x2F01] = 0x00;
  rom[0x2F02] = 0xC6;
  rom[0x2FFC] = 0x00;
  rom[0x2FFD] = 0xFF;
  Apple2Machine machine(Apple2Variant{true}, std::move(rom), nullptr, nullptr, drive, nullptr,
                        false, false, nullptr);
  machine.powerOn();
  hw::MachineDebugger& debugger = *machine.debugger();
  const auto read = debugger.addBreakpoint(hw::BreakpointKind::execute, 0xC65C, 0xC65C, "");
  const auto stage =
      debugger.addBreakpoint(hw::BreakpointKind::execute, GetParam().stage, GetParam().stageEnd, "");
  int reads = 0;
  bool reached = false;
  for (int frame = 0; frame < 600 && !reached; ++frame) {
    machine.runFrame();
    const hw::BreakpointHit hit = debugger.takeHit();
    if (!hit.present) continue;
    if (hit.id == read.id) ++reads;
    if (hit.id == stage.id) reached = true;
  }
  EXPECT_GE(reads, 2) << "the firmware's own read and at least one asked by the boot code";
  EXPECT_TRUE(reached) << "stage at $" << std::hex << GetParam().stage << ", PC $"
                       << machine.cpuRegisters().pc << " after " << std::dec << reads
                       << " sector reads";
}

INSTANTIATE_TEST_SUITE_P(
    Disks, SharedBootDisk,
    // DOS 3.3 hands over to its second stage at $B700 (a master disk loads it at $3700, to
    // be moved up later); ProDOS's boot block runs on in its second half, read to $0900.
    ::testing::Values(SharedDisk{"disks/dos33/new-init.do", 0xB700, 0xB700},
                      SharedDisk{"disks/dos33/system-master-1983.po", 0x3700, 0x3700},
                      SharedDisk{"disks/woz/dos33master_1.woz", 0x3700, 0x3700},
                      SharedDisk{"disks/prodos/ADTProBase.dsk", 0x0900, 0x09FF}),
    [](const auto& info) {
      std::string name = std::filesystem::path(info.param.path).stem().string();
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace velbra::bootstrap
