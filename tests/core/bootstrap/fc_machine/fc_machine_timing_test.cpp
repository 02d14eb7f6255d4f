// Frame timing, the host-facing constants and the power lifecycle of the FC machine.

#include <gtest/gtest.h>

#include <functional>

#include "fc_rig.hpp"
#include "fc_runner/fc_cartridge.hpp"
#include "fc_runner/mmc3_programs.hpp"
#include "testdata.hpp"

namespace velbra::fctest::rig {
namespace {

namespace hw = contracts::hardware;

struct TimingCase {
  const char* name;
  bool dendy;
  std::uint16_t frameLines;
  double framesPerSecond;
  std::int32_t lines;
  double masterClockHz;
};

class FcTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(FcTiming, FrameRateAndTheVideoUnitsFrameLengthAgree) {
  const TimingCase& c = GetParam();
  MachineConfig config = withCartridge(demoProgram().file);
  if (c.dendy) config = config.dendyTiming(c.frameLines);
  Rig rig(config);
  bootstrap::FcMachine& m = rig.m();
  EXPECT_NEAR(m.framesPerSecond(), c.framesPerSecond, 1e-6);
  EXPECT_EQ(m.linesPerFrame(), c.lines);
  EXPECT_DOUBLE_EQ(m.masterClockHz(), c.masterClockHz);

  // The demo renders, so NTSC frames alternate one dot short; Dendy frames never skip. A frame
  // ends in the middle of an instruction, hence the slack of one instruction per measure.
  for (int i = 0; i < 4; ++i) m.runFrame();  // rendering is on from here
  const auto start = m.clock().now();
  const std::uint64_t startFrame = m.ppu().frameCount();
  constexpr int kFrames = 6;
  for (int i = 0; i < kFrames; ++i) m.runFrame();
  ASSERT_EQ(m.ppu().frameCount(), startFrame + kFrames);
  const double measured = static_cast<double>(m.clock().now() - start) / kFrames;
  const double expected = c.masterClockHz / c.framesPerSecond;
  EXPECT_NEAR(measured, expected, 8.0 * 12 / kFrames)
      << "master clocks per frame over " << kFrames << " frames";

  // One emulated second holds the advertised number of frames.
  const std::uint64_t before = m.ppu().frameCount();
  m.runMasterCycles(static_cast<std::int64_t>(c.masterClockHz));
  const double frames = static_cast<double>(m.ppu().frameCount() - before);
  EXPECT_NEAR(frames, c.framesPerSecond, 1.0) << "frames in one emulated second";
}

// Vblank begins 21 lines before the end of the frame (line 241 of 262 on NTSC).
TEST_P(FcTiming, VblankStartsTwentyOneLinesBeforeTheEnd) {
  const TimingCase& c = GetParam();
  MachineConfig config = withCartridge(plainProgram().file);
  if (c.dendy) config = config.dendyTiming(c.frameLines);
  Rig rig(config);
  bootstrap::FcMachine& m = rig.m();
  int guard = 0;
  while (!m.ppu().vblankFlag()) {
    m.runMasterCycles(1);
    ASSERT_LT(++guard, 20000) << "no vblank in a frame's worth of instructions";
  }
  EXPECT_EQ(m.ppu().scanline(), c.lines - 21);
  EXPECT_LT(m.ppu().dot(), 30) << "found within an instruction of its start";
}

// The sound unit runs at the machine's CPU rate: one emulated second gives one second of
// sound at 48 kHz under every timing (a Dendy machine left at the NTSC rate would give ~47,560).
TEST_P(FcTiming, OneEmulatedSecondIsOneSecondOfSound) {
  const TimingCase& c = GetParam();
  MachineConfig config = withCartridge(demoProgram().file);
  if (c.dendy) config = config.dendyTiming(c.frameLines);
  Rig rig(config);
  bootstrap::FcMachine& m = rig.m();
  std::vector<float> samples;
  m.collectAudio(samples);
  m.runMasterCycles(static_cast<std::int64_t>(c.masterClockHz));
  m.collectAudio(samples);
  // The band-limited synthesis holds back up to half its kernel, 16 samples.
  EXPECT_NEAR(static_cast<double>(samples.size()), 48000.0, 20.0)
      << "samples in one emulated second";
}

INSTANTIATE_TEST_SUITE_P(
    Timings, FcTiming,
    ::testing::Values(TimingCase{"Ntsc", false, 0, 60.098812, 262, 21'477'272.0},
                      TimingCase{"Dendy", true, 0, 50.006978, 312, 21'281'369.6},
                      TimingCase{"Dendy313", true, 313, 49.847211, 313, 21'281'369.6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FcMachine, HostConstants) {
  bootstrap::FcMachine m;
  EXPECT_EQ(m.masterClocksPerCpuCycle(), 12);
  EXPECT_NE(m.scheduler(), nullptr);
  EXPECT_EQ(m.scheduler(), &m.clock());
  EXPECT_EQ(m.controllerPortCount(), 2);
  EXPECT_EQ(m.audioSampleRate(), 48000);
  EXPECT_EQ(m.floppyDriveCount(), 0);
  EXPECT_EQ(m.floppyDrive(0), nullptr);
  EXPECT_EQ(m.printer(), nullptr);
  EXPECT_NE(m.tapeDeck(), nullptr);  // the machine made its own deck
  EXPECT_NE(m.tapeLine(), nullptr);
  EXPECT_EQ(m.debugger(), static_cast<hw::MachineDebugger*>(&m));
  EXPECT_FALSE(m.capturesKeyboard());
  EXPECT_FALSE(m.capturesMouse());
}

TEST(FcMachine, OffMachineRunsNothing) {
  const PlainProgram program = plainProgram();
  Rig rig(withCartridge(program.file).off());
  bootstrap::FcMachine& m = rig.m();
  EXPECT_FALSE(m.isPowered());
  const hw::CpuRegisters before = m.cpuRegisters();
  m.runFrame();
  m.runMasterCycles(100000);
  m.reset();
  EXPECT_FALSE(m.isPowered()) << "reset must not power the machine on";
  EXPECT_EQ(m.clock().now(), 0);
  EXPECT_EQ(m.ppu().frameCount(), 0u);
  EXPECT_EQ(m.cpuRegisters().cycles, before.cycles);
  EXPECT_EQ(m.cpuRegisters().pc, before.pc);
  EXPECT_EQ(m.frame().pixelCount, 0u);
  std::vector<float> samples{1.0f, 2.0f};
  m.collectAudio(samples);
  EXPECT_TRUE(samples.empty()) << "collectAudio replaces the contents, also while off";
  EXPECT_EQ(m.debugger()->step(hw::StepUnit::instruction, 5, false), hw::StepResult{});
  EXPECT_EQ(m.debugger()->step(hw::StepUnit::frame, 1, false), hw::StepResult{});
  EXPECT_EQ(m.clock().now(), 0);
  EXPECT_TRUE(
      failsWith([&] { m.saveState(); }, "hardware.stateUnsupported", "主机没有通电，不能存档"));

  // Off again after a run: nothing moves.
  m.powerOn();
  m.runFrame();
  m.powerOff();
  EXPECT_FALSE(m.isPowered());
  const auto now = m.clock().now();
  const std::uint64_t frames = m.ppu().frameCount();
  m.runFrame();
  m.runMasterCycles(1000);
  EXPECT_EQ(m.clock().now(), now);
  EXPECT_EQ(m.ppu().frameCount(), frames);
  EXPECT_TRUE(
      failsWith([&] { m.saveState(); }, "hardware.stateUnsupported", "主机没有通电，不能存档"));
}

// runMasterCycles(n) runs whole instructions until at least ceil(n / 12) CPU cycles passed.
TEST(FcMachine, RunMasterCyclesRunsWholeInstructions) {
  const PlainProgram program = plainProgram();
  Rig rig(withCartridge(program.file));
  bootstrap::FcMachine& m = rig.m();
  ASSERT_EQ(m.cpuRegisters().pc, program.reset) << "power-on reads the reset vector";

  struct Row {
    std::int64_t masterCycles;
    std::uint64_t cpuCycles;  // the instructions' own lengths
    std::uint16_t pcAfter;
    const char* ran;
  };
  const std::uint16_t r = program.reset;
  const Row rows[] = {
      {0, 0, r, "nothing"},
      {-5, 0, r, "nothing"},
      {1, 4, static_cast<std::uint16_t>(r + 3), "LDA abs"},
      {13, 4, static_cast<std::uint16_t>(r + 6), "STA abs (2 cycles asked)"},
      {12, 6, static_cast<std::uint16_t>(r + 9), "INC abs"},
      {1, 2, static_cast<std::uint16_t>(r + 10), "NOP"},
      {48, 7, static_cast<std::uint16_t>(r + 3), "JMP then LDA (4 cycles asked)"},
      {12 * 8, 10, static_cast<std::uint16_t>(r + 9), "STA then INC (8 cycles asked)"},
  };
  for (const Row& row : rows) {
    const hw::CpuRegisters before = m.cpuRegisters();
    const auto clockBefore = m.clock().now();
    m.runMasterCycles(row.masterCycles);
    const hw::CpuRegisters after = m.cpuRegisters();
    const std::uint64_t expected = row.cpuCycles;
    EXPECT_EQ(after.cycles - before.cycles, expected)
        << row.ran << ", runMasterCycles(" << row.masterCycles << ") at pc $" << std::hex
        << before.pc;
    EXPECT_EQ(after.pc, row.pcAfter) << row.ran;
    EXPECT_EQ(m.clock().now() - clockBefore, static_cast<std::int64_t>(expected * 12)) << row.ran;
  }
}

TEST(FcMachine, PowerOnClearsRamAndResetKeepsIt) {
  const PlainProgram program = plainProgram();
  Rig rig(withCartridge(program.file));
  bootstrap::FcMachine& m = rig.m();
  m.runMasterCycles(12 * 1000);
  EXPECT_NE(readByte(m, "board.ram", 0x300), 0) << "the program counts at $0300";
  writeBytes(m, "board.ram", 0x10, {0x55, 0xAA});
  writeBytes(m, "board.nametable", 0x123, {0x99});

  m.reset();
  EXPECT_TRUE(m.isPowered());
  EXPECT_EQ(m.cpuRegisters().pc, program.reset);
  EXPECT_EQ(readSpace(m, "board.ram", 0x10, 2), (std::vector<std::uint8_t>{0x55, 0xAA}));
  EXPECT_EQ(readByte(m, "board.nametable", 0x123), 0x99);

  m.runMasterCycles(12 * 100);
  m.powerOn();
  Rig fresh(withCartridge(program.file));
  EXPECT_EQ(m.clock().now(), fresh.m().clock().now()) << "power-on restarts the timeline";
  EXPECT_EQ(m.cpuRegisters().cycles, fresh.m().cpuRegisters().cycles);
  EXPECT_EQ(m.cpuRegisters().pc, program.reset);
  const std::vector<std::uint8_t> ram = readSpace(m, "board.ram", 0, 2048);
  EXPECT_EQ(std::count(ram.begin(), ram.end(), 0), 2048) << "work RAM is zero after power-on";
  const std::vector<std::uint8_t> nt = readSpace(m, "board.nametable", 0, 2048);
  EXPECT_EQ(std::count(nt.begin(), nt.end(), 0), 2048) << "nametable RAM is zero after power-on";
}

TEST(FcMachine, PadPortsAreZeroAndOne) {
  bootstrap::FcMachine m;
  m.setPad(0, 0xFF);
  m.setPad(1, 0x01);
  for (std::uint32_t port : {2u, 3u, 0xFFFFFFFFu}) {
    EXPECT_TRUE(failsWith([&] { m.setPad(port, 0x01); }, "hardware.portNotFound",
                          "手柄口只有 2 个，编号为 0 与 1"))
        << "port " << port;
  }
}

// The pads reach the CPU through $4016/$4017: the program strobes and reads eight bits of
// each port into $0300 and $0308.
TEST(FcMachine, PadButtonsReachTheProgram) {
  Asm a(0xC000);
  a.poke(0x4016, 1).poke(0x4016, 0).imm(LDX_IMM, 0);
  const std::uint16_t at = a.here();
  a.abs(LDA_ABS, 0x4016).abs(STA_ABSX, 0x0300).abs(LDA_ABS, 0x4017).abs(STA_ABSX, 0x0308);
  a.op(INX).imm(CPX_IMM, 8).branch(BNE, at);
  Rig rig(withCartridge(runOnce(a)));
  bootstrap::FcMachine& m = rig.m();
  m.setPad(0, 0b1010'0101);
  m.setPad(1, 0b0000'0011);
  m.runMasterCycles(12 * 2000);
  for (int bit = 0; bit < 8; ++bit) {
    EXPECT_EQ(readByte(m, "board.ram", 0x300 + bit) & 1, (0b1010'0101 >> bit) & 1)
        << "port 0 bit " << bit;
    EXPECT_EQ(readByte(m, "board.ram", 0x308 + bit) & 1, (0b0000'0011 >> bit) & 1)
        << "port 1 bit " << bit;
  }
}

// A machine with the board its image's mapper number names; the cartridge outlives it.
struct BoardRig {
  explicit BoardRig(const std::vector<std::uint8_t>& file)
      : machine(
            std::make_unique<bootstrap::FcMachine>(nullptr, nullptr, nullptr, nullptr, nullptr)) {
    cart = makeFcCartridge(parseInes(file), {machine->clock(), machine->irqOutput(),
                                             machine->masterClocksPerCpuCycle()});
    machine->cartridgeSlot().insert(cart.get());
    machine->powerOn();
  }
  ~BoardRig() { machine.reset(); }
  bootstrap::FcMachine& m() { return *machine; }
  std::unique_ptr<FcCartridge> cart;
  std::unique_ptr<bootstrap::FcMachine> machine;
};

// A frame run in parts, its sound taken after each, is the frame run whole: the same pictures,
// the same sound sample for sample and the same CPU, with the picture unit lagging the CPU
// (the demo), with an MMC3 whose counted rises bound the lagging runs (a scanline IRQ program
// and a test ROM), and with a breakpoint armed, where the parts run nothing and runFrame runs
// the frame whole.
TEST(FcMachine, AFrameRunInPartsIsTheFrameRunWhole) {
  using Part = hw::Machine::FramePart;
  struct Case {
    const char* name;
    std::function<std::vector<std::uint8_t>()> file;
    int frames;
    bool breakpoint;
  };
  const auto mmc3 = testsupport::testdataPath("nes/mmc3_test/5-MMC3.nes");
  for (const Case& c :
       {Case{"lagging picture", [] { return demoProgram().file; }, 90, false},
        Case{"MMC3 scanline IRQ", [] { return mappertest::mmc3RenderingRom(); }, 60, false},
        Case{"MMC3 test ROM", [&] { return testsupport::readFileBytes(mmc3); }, 120, false},
        Case{"breakpoint armed", [] { return demoProgram().file; }, 20, true}}) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "MMC3 test ROM" && !std::filesystem::exists(mmc3)) {
      if (testsupport::testdataRequired()) ADD_FAILURE() << "test data missing: " << mmc3;
      continue;
    }
    BoardRig whole(c.file());
    BoardRig parted(c.file());
    if (c.breakpoint) {
      // An address the program never runs: only the checks' being armed matters.
      for (BoardRig* rig : {&whole, &parted})
        rig->m().debugger()->addBreakpoint(hw::BreakpointKind::execute, 0x0700, 0x0700, "");
    }
    int partsRan = 0;
    for (int frame = 1; frame <= c.frames; ++frame) {
      whole.m().runFrame();
      std::vector<float> wholeSound;
      whole.m().collectAudio(wholeSound);

      std::vector<float> partedSound, piece;
      const std::uint64_t begun = parted.m().cpuRegisters().cycles;
      bool ended = false;
      for (std::uint32_t part = 1; part < 4 && !ended; ++part) {
        const Part ran = parted.m().runFramePart(part, 4);
        if (c.breakpoint) {
          EXPECT_EQ(ran, Part::kWhole);
        }
        if (ran == Part::kWhole) break;
        ++partsRan;
        ended = ran == Part::kEnded;
        // Each part ends at its share of the frame (29780.5 CPU cycles), an instruction or a
        // sprite DMA over at most.
        if (frame > 2 && !ended) {
          EXPECT_NEAR(static_cast<double>(parted.m().cpuRegisters().cycles - begun),
                      29780.5 * part / 4, 520.0)
              << "frame " << frame << " part " << part;
        }
        parted.m().collectAudio(piece);
        partedSound.insert(partedSound.end(), piece.begin(), piece.end());
      }
      if (!ended) parted.m().runFrame();
      parted.m().collectAudio(piece);
      partedSound.insert(partedSound.end(), piece.begin(), piece.end());

      const hw::PpuFrame a = whole.m().frame(), b = parted.m().frame();
      ASSERT_EQ(std::vector<std::uint32_t>(a.pixels, a.pixels + a.pixelCount),
                std::vector<std::uint32_t>(b.pixels, b.pixels + b.pixelCount))
          << "frame " << frame;
      ASSERT_EQ(wholeSound, partedSound) << "frame " << frame;
      const hw::CpuRegisters x = whole.m().cpuRegisters(), y = parted.m().cpuRegisters();
      ASSERT_EQ(x.cycles, y.cycles) << "frame " << frame;
      ASSERT_EQ(x.pc, y.pc) << "frame " << frame;
    }
    if (!c.breakpoint) {
      EXPECT_GT(partsRan, 2 * c.frames) << "the parts ran";
    }
  }
}

}  // namespace
}  // namespace velbra::fctest::rig
