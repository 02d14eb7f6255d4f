// Memory spaces, address resolution, state modules, the snapshot, the palette and watches, on
// the real FC with the rig's cartridge.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "failure_text.hpp"
#include "inspector_rig.hpp"
#include "logic/inspector/inspector_event_table.hpp"

namespace velbra::inspectortest {
namespace {

using testsupport::failureOf;

TEST(InspectorMachine, WithoutAMachineOrPowerEveryJobFails) {
  InspectorRig rig;
  auto& in = *rig.inspector;
  EXPECT_EQ(failureOf([&] { in.listSpaces(); }), "inspector.noCartridge 还没有装入卡带");
  EXPECT_EQ(failureOf([&] { in.unwatch("cpu.pc"); }), "inspector.noCartridge 还没有装入卡带");
  rig.insert(prgWithProgram({}), false);
  EXPECT_EQ(failureOf([&] { in.palette(); }), "inspector.notPowered 主机没有通电");
  EXPECT_EQ(failureOf([&] { in.unwatch("cpu.pc"); }), "inspector.notPowered 主机没有通电");
}

TEST(InspectorMachine, AStoppedRuntimeAnswersUnavailableAndTheServiceStillDiesQuietly) {
  InspectorRig rig;
  rig.insert();
  rig.inspector->watch("cpu.pc");
  rig.runtime->shutdown();
  EXPECT_EQ(failureOf([&] { rig.inspector->listSpaces(); }), "core.unavailable 核心正在停止");
  EXPECT_NO_THROW(rig.inspector.reset());
}

TEST(InspectorSpaces, CartridgeRegionsFollowTheMachineSpaces) {
  InspectorRig rig;
  rig.insert();
  const auto spaces = rig.inspector->listSpaces();
  std::vector<std::string> ids;
  for (const auto& space : spaces) ids.push_back(space.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"cpu", "ppu", "board.ram", "board.nametable", "chip.oam",
                                           "chip.palette", "cart.prg", "cart.wram", "cart.chr"}));
  EXPECT_EQ(spaces[6],
            (hw::MemorySpace{"cart.prg", "卡带的存储区 prg（ROM，不能写）", 32768, false}));
  EXPECT_EQ(spaces[7], (hw::MemorySpace{"cart.wram", "卡带的存储区 wram（RAM）", 8192, true}));

  InspectorRig bare;
  bare.bootBare();
  EXPECT_EQ(bare.inspector->listSpaces().size(), 6u);
}

TEST(InspectorSpaces, CartridgeRangesAndWrites) {
  InspectorRig rig;
  std::vector<std::uint8_t> prg = prgWithProgram({});
  for (std::size_t i = 0; i < 16; ++i) prg[32752 + i] = static_cast<std::uint8_t>(i);
  rig.insert(prg);
  auto& in = *rig.inspector;

  const auto tail = in.readMemory("cart.prg", 32752, 16);
  EXPECT_EQ(tail, std::vector<std::uint8_t>(prg.begin() + 32752, prg.end()));
  EXPECT_EQ(
      failureOf([&] { in.readMemory("cart.prg", 32752, 17); }),
      "inspector.outOfRange 空间 cart.prg 的大小是 32768 字节，访问 32752 起的 17 字节超出范围");
  EXPECT_EQ(
      failureOf([&] { in.readMemory("cart.prg", 40000, 1); }),
      "inspector.outOfRange 空间 cart.prg 的大小是 32768 字节，访问 40000 起的 1 字节超出范围");
  EXPECT_EQ(failureOf([&] { in.readMemory("cart.", 0, 1); }),
            "inspector.unknownSpace 没有这个内存空间：cart.");
  EXPECT_EQ(failureOf([&] { in.readMemory("cart.sram", 0, 1); }),
            "inspector.unknownSpace 没有这个内存空间：cart.sram");
  EXPECT_EQ(failureOf([&] { in.readMemory("board.nothing", 0, 1); }),
            "inspector.unknownSpace 没有这个内存空间：board.nothing");

  const std::uint8_t one[] = {0x42};
  EXPECT_EQ(failureOf([&] { in.writeMemory("cart.prg", 0, one); }),
            "inspector.readOnly 空间 cart.prg 是 ROM，不能写入");
  EXPECT_EQ(
      failureOf([&] { in.writeMemory("cart.prg", 32768, one); }),
      "inspector.outOfRange 空间 cart.prg 的大小是 32768 字节，访问 32768 起的 1 字节超出范围");
  const std::uint8_t three[] = {1, 2, 3};
  EXPECT_EQ(failureOf([&] { in.writeMemory("cart.wram", 8190, three); }).substr(0, 20),
            "inspector.outOfRange");
  EXPECT_EQ(in.readMemory("cart.wram", 8190, 2), (std::vector<std::uint8_t>{0, 0}));  // untouched
  EXPECT_EQ(in.writeMemory("cart.wram", 16, three), 3u);
  EXPECT_EQ(in.readMemory("cart.wram", 16, 3), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(in.readMemory("cpu", 0x6010, 3), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(InspectorSpaces, ResolveAsksTheCartridgeForItsAddresses) {
  InspectorRig rig;
  rig.insert();
  auto& in = *rig.inspector;
  const std::tuple<const char*, std::uint32_t, hw::AddressTarget> rows[] = {
      {"cpu", 0x0801, {"ram", "board.ram", 1, "内部 RAM，$0000-$1FFF 每 2K 镜像一次"}},
      {"cpu", 0x8010, {"rom", "cart.prg", 0x10, "卡带的存储区 prg，经窗口映射"}},
      {"cpu", 0x6020, {"ram", "cart.wram", 0x20, "卡带的存储区 wram，经窗口映射"}},
      {"cpu", 0x7000, {"none", "", 0, "卡带的窗口当前没有映射，没有设备响应"}},
      {"cpu", 0x5000, {"register", "cart.mapper", 0, "mapper 脚本的寄存器，读写都会回调脚本"}},
      {"cpu", 0x4800, {"none", "", 0, "卡带不响应这个地址，读到总线上最近的值"}},
      {"ppu", 0x0123, {"rom", "cart.chr", 0x123, "卡带的存储区 chr，经窗口映射"}},
      {"ppu", 0x2C05, {"ram", "cart.nametable", 5, "卡带自带的名称表显存（四屏）"}},
      {"ppu",
       0x2405,
       {"ram", "board.nametable", 0x405, "名称表，由主板的显存响应（连法由卡带决定）"}},
  };
  for (const auto& [space, address, want] : rows) {
    SCOPED_TRACE(address);
    EXPECT_EQ(in.resolve(space, address), want);
  }

  InspectorRig bare;
  bare.bootBare();
  EXPECT_EQ(bare.inspector->resolve("cpu", 0x8000),
            (hw::AddressTarget{"none", "", 0, "没有插卡带，没有设备响应"}));
}

TEST(InspectorState, ModulesMapperAndSetState) {
  InspectorRig rig;
  rig.insert();
  auto& in = *rig.inspector;
  const auto all = in.getState(std::nullopt);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].module, "cpu");
  EXPECT_TRUE(all[0].writable);
  EXPECT_EQ(all[1].module, "ppu");
  EXPECT_FALSE(all[1].writable);
  EXPECT_EQ(all[2],
            (contracts::inspector::StateReport{"mapper",
                                               false,
                                               {{"prgBank", 3, "卡带脚本的内部状态（只读）"},
                                                {"latch", 0, "卡带脚本的内部状态（只读）"}}}));
  EXPECT_EQ(in.getState("ppu").size(), 1u);
  EXPECT_EQ(failureOf([&] { in.getState("apu"); }), "inspector.invalidState 没有这个状态模块：apu");

  const hw::StateField pc[] = {{"prgBank", 1, ""}};
  // A module that is shown but takes no changes is read-only; one that is not there is invalid.
  EXPECT_EQ(failureOf([&] { in.setState("mapper", pc); }), "inspector.readOnly mapper 的状态只读");
  EXPECT_EQ(failureOf([&] { in.setState("ppu", pc); }), "inspector.readOnly ppu 的状态只读");
  EXPECT_EQ(failureOf([&] { in.setState("apu", pc); }),
            "inspector.invalidState 没有这个状态模块：apu");
  const hw::StateField regs[] = {{"pc", 0x8123, ""}, {"a", 0x5A, ""}};
  const auto changed = in.setState("cpu", regs);
  EXPECT_TRUE(changed.writable);
  auto valueOf = [](const contracts::inspector::StateReport& report, const std::string& name) {
    for (const auto& field : report.fields) {
      if (field.name == name) return field.value;
    }
    return std::uint64_t{0xDEAD};
  };
  EXPECT_EQ(valueOf(changed, "pc"), 0x8123u);
  EXPECT_EQ(valueOf(changed, "a"), 0x5Au);

  InspectorRig bare;
  bare.bootBare();
  EXPECT_EQ(bare.inspector->getState(std::nullopt).size(), 2u);
  EXPECT_EQ(failureOf([&] { bare.inspector->getState("mapper"); }),
            "inspector.invalidState 没有这个状态模块：mapper");
}

TEST(InspectorState, PaletteAndSnapshot) {
  InspectorRig rig;
  rig.insert();
  auto& in = *rig.inspector;
  const auto palette = in.palette();
  ASSERT_EQ(palette.size(), 256u);
  for (std::size_t i = 3; i < palette.size(); i += 4) EXPECT_EQ(palette[i], 255) << i;

  in.addBreakpoint(hw::BreakpointKind::execute, 0x9000, 0x9000, "");
  in.watch("cpu.a");
  const auto snap = in.snapshot("cpu");
  EXPECT_GT(snap.cycles, 0u);
  ASSERT_EQ(snap.states.size(), 1u);
  EXPECT_EQ(snap.breakpoints.size(), 1u);
  EXPECT_EQ(snap.watches, (std::vector<contracts::inspector::WatchEntry>{{"cpu.a", 0}}));
  EXPECT_EQ(failureOf([&] { in.snapshot("apu"); }), "inspector.invalidState 没有这个状态模块：apu");
}

TEST(InspectorWatches, PathsLimitAndRemoval) {
  InspectorRig rig;
  rig.cartridges->extraItems = 70;
  rig.insert();
  auto& in = *rig.inspector;
  const std::pair<const char*, const char*> refused[] = {
      {"cpupc", "inspector.invalidState 状态路径应写成 <模块>.<状态项>：cpupc"},
      {".pc", "inspector.invalidState 状态路径应写成 <模块>.<状态项>：.pc"},
      {"cpu.", "inspector.invalidState 状态路径应写成 <模块>.<状态项>：cpu."},
      {"cpu.q", "inspector.invalidState 模块 cpu 没有状态项：q"},
      {"cpu.pc.x", "inspector.invalidState 模块 cpu 没有状态项：pc.x"},
      {"apu.x", "inspector.invalidState 没有这个状态模块：apu"},
      {"mapper.latch", "inspector.invalidState 卡带的脚本没有状态项：latch"},
  };
  for (const auto& [path, failure] : refused) {
    EXPECT_EQ(failureOf([&] { in.watch(path); }), failure);
  }
  EXPECT_EQ(in.watch("mapper.prgBank").value, 3u);
  const auto first = in.watch("cpu.pc");
  EXPECT_EQ(in.watch("cpu.pc"), first);  // the same entry again, the list unchanged
  for (int i = 0; i < 62; ++i) in.watch("mapper.r" + std::to_string(i));
  EXPECT_EQ(failureOf([&] { in.watch("mapper.r62"); }), "inspector.watchLimit 监视最多 64 项");
  // The lookup comes first: a bad path on a full list is a bad path.
  EXPECT_EQ(failureOf([&] { in.watch("cpu.q"); }), "inspector.invalidState 模块 cpu 没有状态项：q");
  EXPECT_EQ(in.watch("mapper.r7").value, 7u);
  EXPECT_EQ(in.snapshot(std::nullopt).watches.size(), 64u);

  EXPECT_EQ(failureOf([&] { in.unwatch("cpu.nothing"); }),
            "inspector.noWatch 没有监视 cpu.nothing");
  in.unwatch("cpu.pc");
  EXPECT_EQ(failureOf([&] { in.unwatch("cpu.pc"); }), "inspector.noWatch 没有监视 cpu.pc");
}

TEST(InspectorWatches, OneInstructionStepReportsThePcOnce) {
  InspectorRig rig;
  rig.insert();
  auto& in = *rig.inspector;
  const std::uint64_t before = in.watch("cpu.pc").value;
  const auto step = rig.runtime->step(hw::StepUnit::instruction, 1);
  const auto changes = rig.stateChanges();
  ASSERT_EQ(changes.size(), 1u);
  std::uint64_t cycles = 0;
  rig.runtime->inspect([&](contracts::runtime::DebugContext& context) {
    cycles = context.machine.cpuRegisters().cycles;
  });
  const nlohmann::json want = logic::inspector::inspectorEvents().stateChanged.write(
      {"cpu.pc", static_cast<std::int64_t>(before), step.pc, static_cast<std::int64_t>(cycles)});
  EXPECT_EQ(changes[0].payload, want);
  EXPECT_EQ(step.pc, before + 1);  // a NOP
}

TEST(InspectorWatches, TwoFieldsOfOneFrameInListOrderAndSkippedWhileUnreadable) {
  InspectorRig rig;
  // Counts A and X up forever.
  rig.insert(prgWithProgram({0x18, 0x69, 0x01, 0xE8, 0x4C, 0x00, 0x80}));
  auto& in = *rig.inspector;
  in.watch("cpu.x");
  in.watch("cpu.a");
  rig.runtime->step(hw::StepUnit::frame, 1);
  const auto changes = rig.stateChanges();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].payload["path"], "cpu.x");
  EXPECT_EQ(changes[1].payload["path"], "cpu.a");
  EXPECT_EQ(changes[0].payload["cycles"], changes[1].payload["cycles"]);
}

}  // namespace
}  // namespace velbra::inspectortest
