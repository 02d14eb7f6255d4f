// Mechanisms of the 6502 core on the machines' mapped bus: the bus cycle and its clock, run,
// reset, interrupts and their latency, RDY, JAM, observers and the saved state.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "logic/hardware/cpu6502/cpu6502.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::hardware {
namespace {

using contracts::hardware::BusValue;

struct Access {
  std::uint16_t address;
  std::uint8_t value;
  bool write;
  MasterTime time;
};

// 64 KB of RAM that notes every access with the master time it happened at.
class TimedRam final : public contracts::hardware::BusDevice {
 public:
  explicit TimedRam(const MasterScheduler& clock) : clock_(clock) { bytes.fill(0); }
  BusValue read(std::uint16_t address) override {
    log.push_back({address, bytes[address], false, clock_.now()});
    return contracts::hardware::driven(bytes[address]);
  }
  void write(std::uint16_t address, std::uint8_t value) override {
    log.push_back({address, value, true, clock_.now()});
    bytes[address] = value;
  }
  BusValue peek(std::uint16_t address) override {
    return contracts::hardware::driven(bytes[address]);
  }

  std::array<std::uint8_t, 0x10000> bytes;
  std::vector<Access> log;

 private:
  const MasterScheduler& clock_;
};

// Sets a line's source at a given master time.
class LineSetter final : public contracts::hardware::EventListener {
 public:
  LineSetter(contracts::hardware::SignalLine& line) : line_(line), source_(line.addSource()) {}
  void onEvent(MasterTime, std::int32_t tag) override { line_.set(source_, tag != 0); }
  void set(bool on) { line_.set(source_, on); }

 private:
  contracts::hardware::SignalLine& line_;
  std::uint32_t source_;
};

class Recorder final : public contracts::hardware::InterruptObserver,
                       public contracts::hardware::CallObserver {
 public:
  struct Interrupt {
    std::int32_t kind;
    std::uint16_t returnAddress;
    std::uint16_t handler;
    bool operator==(const Interrupt&) const = default;
  };
  void onInterrupt(std::int32_t kind, std::uint16_t returnAddress, std::uint16_t handler) override {
    interrupts.push_back({kind, returnAddress, handler});
  }
  void onCall(std::uint16_t callSite, std::uint16_t target) override {
    calls.push_back({callSite, target});
  }
  void onReturn(std::int32_t kind) override { returns.push_back(kind); }
  void onResetStart(bool hard) override { events.push_back(hard ? "start hard" : "start soft"); }
  void onResetDone() override { events.push_back("done"); }

  std::vector<Interrupt> interrupts;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> calls;
  std::vector<std::int32_t> returns;
  std::vector<std::string> events;
};

class CpuCore : public ::testing::Test {
 protected:
  CpuCore() {
    bus.mount(0x0000, 0xFFFF, &ram);
    setVector(0xFFFC, 0x0200);
    setVector(0xFFFA, 0x0300);                                     // NMI
    setVector(0xFFFE, 0x0400);                                     // IRQ/BRK
    for (std::uint16_t a : {0x0300, 0x0400}) ram.bytes[a] = 0xEA;  // handlers: NOPs
  }

  void setVector(std::uint16_t at, std::uint16_t target) {
    ram.bytes[at] = static_cast<std::uint8_t>(target);
    ram.bytes[at + 1] = static_cast<std::uint8_t>(target >> 8);
  }
  void load(std::uint16_t at, std::initializer_list<std::uint8_t> code) {
    for (std::uint8_t b : code) ram.bytes[at++] = b;
  }
  void powerOn() {
    cpu.reset(true);
    ram.log.clear();
  }

  MasterScheduler clock;
  CpuBus16 bus;
  TimedRam ram{clock};
  IrqWire irq, nmi;
  RdyWire rdy;
  Cpu6502 cpu{bus, clock, 12, irq, nmi, rdy};
  Recorder recorder;
};

TEST_F(CpuCore, RejectsNonPositivePeriod) {
  for (std::int64_t period : {0, -12}) {
    try {
      Cpu6502 bad(bus, clock, period, irq, nmi, rdy);
      FAIL() << "period " << period << " accepted";
    } catch (const shared::CoreError& e) {
      EXPECT_EQ(e.code(), "hardware.invalidArgument");
      EXPECT_STREQ(e.what(), "CPU 周期的主时钟周期数必须大于 0");
    }
  }
}

TEST_F(CpuCore, HardResetLoadsVectorAndCountsItsSevenCycles) {
  cpu.setCallObserver(&recorder);
  cpu.reset(true);
  const CpuRegisters r = cpu.registers();
  EXPECT_EQ(r.pc, 0x0200);
  EXPECT_EQ(r.sp, 0xFD);
  EXPECT_EQ(r.p, 0x24);
  EXPECT_EQ(r.cycles, 7u);
  EXPECT_EQ(clock.now(), 7 * 12);
  ASSERT_EQ(ram.log.size(), 7u);
  EXPECT_EQ(ram.log[2].address, 0x0100);
  EXPECT_EQ(ram.log[4].address, 0x01FE);
  EXPECT_EQ(ram.log[5].address, 0xFFFC);
  EXPECT_EQ(ram.log[6].address, 0xFFFD);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"start hard", "done"}));
}

TEST_F(CpuCore, SoftResetKeepsRegistersAndLowersStackByThree) {
  cpu.reset(true);
  cpu.setRegisters({0x1234, 0x11, 0x22, 0x33, 0x80, 0x00, 0});
  cpu.reset(false);
  const CpuRegisters r = cpu.registers();
  EXPECT_EQ(r.a, 0x11);
  EXPECT_EQ(r.x, 0x22);
  EXPECT_EQ(r.y, 0x33);
  EXPECT_EQ(r.sp, 0x7D);
  EXPECT_EQ(r.p & 0x04, 0x04);
  EXPECT_EQ(r.pc, 0x0200);
  EXPECT_EQ(r.cycles, 14u);
}

TEST_F(CpuCore, EachCycleAdvancesHalfBeforeAndHalfAfterTheAccess) {
  load(0x0200, {0xEA});
  powerOn();
  const MasterTime start = clock.now();
  EXPECT_EQ(cpu.run(1), 2u);
  ASSERT_EQ(ram.log.size(), 2u);
  EXPECT_EQ(ram.log[0].time, start + 6);
  EXPECT_EQ(ram.log[1].time, start + 18);
  EXPECT_EQ(clock.now(), start + 24);
}

// The bus cycle moves the clock without the scheduler's own checks when nothing is due; an
// event due at an access's time, or queued by an access for later in its own cycle, must
// still fire in that cycle, before the next access.
TEST(CpuCoreTiming, EventsDueInsideACycleFireAroundItsAccess) {
  struct Marker final : contracts::hardware::EventListener {
    void onEvent(MasterTime time, std::int32_t) override { seen.push_back({time, log->size()}); }
    const std::vector<Access>* log = nullptr;
    std::vector<std::pair<MasterTime, std::size_t>> seen;
  };
  // RAM that, on a write to $4000, queues the marker three clocks later.
  struct Arming final : contracts::hardware::BusDevice {
    Arming(TimedRam& ram, MasterScheduler& clock, Marker& marker)
        : ram(ram), clock(clock), marker(marker) {}
    BusValue read(std::uint16_t address) override { return ram.read(address); }
    void write(std::uint16_t address, std::uint8_t value) override {
      ram.write(address, value);
      if (address == 0x4000) clock.schedule(clock.now() + 3, marker, 0);
    }
    BusValue peek(std::uint16_t address) override { return ram.peek(address); }
    TimedRam& ram;
    MasterScheduler& clock;
    Marker& marker;
  };
  MasterScheduler clock;
  TimedRam ram{clock};
  Marker marker;
  marker.log = &ram.log;
  Arming arming{ram, clock, marker};
  CpuBus16 bus;
  bus.mount(0x0000, 0xFFFF, &arming);
  IrqWire irq, nmi;
  RdyWire rdy;
  Cpu6502 cpu{bus, clock, 12, irq, nmi, rdy};
  ram.bytes[0xFFFC] = 0x00;
  ram.bytes[0xFFFD] = 0x02;
  const std::array<std::uint8_t, 4> code{0x8D, 0x00, 0x40, 0xEA};  // STA $4000; NOP
  std::copy(code.begin(), code.end(), ram.bytes.begin() + 0x200);
  cpu.reset(true);
  ram.log.clear();
  const MasterTime start = clock.now();
  clock.schedule(start + 6, marker, 0);  // the opcode fetch's own time

  EXPECT_EQ(cpu.run(5), 6u);  // both instructions
  ASSERT_EQ(marker.seen.size(), 2u);
  EXPECT_EQ(marker.seen[0], (std::pair<MasterTime, std::size_t>{start + 6, 0}));
  EXPECT_EQ(ram.log[3].time, start + 36 + 6);  // the write
  EXPECT_EQ(marker.seen[1], (std::pair<MasterTime, std::size_t>{start + 36 + 9, 4}));
  EXPECT_EQ(clock.now(), start + 72);
}

// Memory read straight through the bus's direct pages takes the core's fast cycle, which
// looks at the lines only when outside code has run. Lines raised between runs, by an event
// inside an instruction, and by a device write must still be taken exactly where the
// device-per-access path takes them.
TEST(CpuCoreTiming, DirectPagesSeeTheLinesWhereDeviceAccessesDo) {
  struct Raiser final : contracts::hardware::BusDevice {
    explicit Raiser(TimedRam& ram) : ram(ram) {}
    BusValue read(std::uint16_t address) override { return ram.read(address); }
    void write(std::uint16_t address, std::uint8_t value) override {
      ram.write(address, value);
      if (address == 0x4000 && irq != nullptr) irq->set(value != 0);
    }
    BusValue peek(std::uint16_t address) override { return ram.peek(address); }
    TimedRam& ram;
    LineSetter* irq = nullptr;
  };
  auto run = [](bool direct) {
    MasterScheduler clock;
    TimedRam ram{clock};
    CpuBus16 bus;
    IrqWire irq, nmi;
    RdyWire rdy;
    Raiser raiser{ram};
    bus.mount(0x0000, 0x3FFF, &ram);
    bus.mount(0x4000, 0x40FF, &raiser);
    bus.mount(0x4100, 0xFFFF, &ram);
    std::array<std::uint8_t*, 256> pages{};
    for (std::size_t page = 0; page < pages.size(); ++page) {
      pages[page] = ram.bytes.data() + page * 256;
    }
    if (direct) bus.mountDirect(&ram, pages.data(), pages.data());
    LineSetter irqSource(irq);
    LineSetter nmiSource(nmi);
    raiser.irq = &irqSource;
    Cpu6502 cpu{bus, clock, 12, irq, nmi, rdy};
    Recorder recorder;
    cpu.setInterruptObserver(&recorder);
    ram.bytes[0xFFFC] = 0x00;
    ram.bytes[0xFFFD] = 0x02;
    ram.bytes[0xFFFA] = 0x00;  // NMI at $0300
    ram.bytes[0xFFFB] = 0x03;
    ram.bytes[0xFFFE] = 0x80;  // IRQ at $0380
    ram.bytes[0xFFFF] = 0x03;
    // CLI, NOPs; the IRQ handler acknowledges through $4000 and returns; the NMI handler
    // raises the IRQ through $4000 and returns with it pending.
    std::fill(ram.bytes.begin() + 0x200, ram.bytes.begin() + 0x260, 0xEA);
    ram.bytes[0x200] = 0x58;
    const std::array<std::uint8_t, 6> irqHandler{0xA9, 0x00, 0x8D, 0x00, 0x40, 0x40};
    const std::array<std::uint8_t, 6> nmiHandler{0xA9, 0x01, 0x8D, 0x00, 0x40, 0x40};
    std::copy(irqHandler.begin(), irqHandler.end(), ram.bytes.begin() + 0x380);
    std::copy(nmiHandler.begin(), nmiHandler.end(), ram.bytes.begin() + 0x300);
    cpu.reset(true);
    cpu.run(3);
    irqSource.set(true);  // from outside, between runs
    cpu.run(20);
    clock.schedule(clock.now() + 12 * 3 + 5, nmiSource, 1);  // inside an instruction
    cpu.run(40);
    nmiSource.set(false);
    cpu.run(20);
    // Kind, return address and handler of each interrupt, then the cycles and the time.
    std::vector<std::int64_t> outcome;
    for (const Recorder::Interrupt& i : recorder.interrupts) {
      outcome.insert(outcome.end(), {i.kind, i.returnAddress, i.handler});
    }
    outcome.insert(outcome.end(), {static_cast<std::int64_t>(cpu.cycles()), clock.now()});
    return outcome;
  };
  const std::vector<std::int64_t> viaDevice = run(false);
  const std::vector<std::int64_t> viaPages = run(true);
  ASSERT_GE(viaDevice.size(), 3u * 3 + 2) << "the scenario takes an IRQ, the NMI and an IRQ";
  EXPECT_EQ(viaPages, viaDevice);
}

// RAM over the whole space read straight through the bus's direct pages, except $4000-$40FF:
// a device that notes each access with its time and, on a write, queues the marker events
// the write asks for.
struct DirectRig {
  struct Marker final : contracts::hardware::EventListener {
    void onEvent(MasterTime time, std::int32_t) override {
      seen.push_back({time, static_cast<std::int64_t>(cpu->cycles())});
    }
    Cpu6502* cpu = nullptr;
    std::vector<std::pair<MasterTime, std::int64_t>> seen;
  };
  struct Port final : contracts::hardware::BusDevice {
    explicit Port(DirectRig& rig) : rig(rig) {}
    BusValue read(std::uint16_t address) override {
      lastRead = rig.clock.now();
      rig.startsInAccess.push_back(rig.cpu.instructionStart());
      if (address == 0x4002 && lastRead >= rig.changeAt) rig.ram.bytes[0x4002] = rig.changeTo;
      lastValue = rig.ram.bytes[address];
      BusValue value = rig.ram.read(address);
      value.quiet = rig.quiet;
      return value;
    }
    // With `promises`: $4002 reads the same up to the change of its own (changeAt), the one
    // that comes with no event, unless an event (a flip) changed it since the read.
    std::int64_t repeatReadsUntil(std::uint16_t address) override {
      if (!rig.promises || address != 0x4002 || rig.ram.bytes[0x4002] != lastValue) {
        return kNoRepeat;
      }
      return lastRead < rig.changeAt ? rig.changeAt : INT64_MAX;
    }
    MasterTime lastRead = 0;
    std::uint8_t lastValue = 0;
    void write(std::uint16_t address, std::uint8_t value) override {
      rig.startsInAccess.push_back(rig.cpu.instructionStart());
      rig.ram.write(address, value);
      if (address == 0x4001) {  // a register of its own: with `quiet`, marked so
        if (rig.quiet) rig.bus.markWriteQuiet();
        return;
      }
      // Clocks from now: into the next instructions, which run on RAM alone.
      for (MasterTime delay : rig.delays)
        rig.clock.schedule(rig.clock.now() + delay, rig.marker, 0);
    }
    BusValue peek(std::uint16_t address) override { return rig.ram.peek(address); }
    DirectRig& rig;
  };

  explicit DirectRig(bool direct) {
    bus.mount(0x0000, 0x3FFF, &ram);
    bus.mount(0x4000, 0x40FF, &port);
    bus.mount(0x4100, 0xFFFF, &ram);
    for (std::size_t page = 0; page < pages.size(); ++page) {
      pages[page] = ram.bytes.data() + page * 256;
    }
    if (direct) bus.mountDirect(&ram, pages.data(), pages.data());
    marker.cpu = &cpu;
    ram.bytes[0xFFFC] = 0x00;
    ram.bytes[0xFFFD] = 0x02;
  }
  void load(std::uint16_t at, std::initializer_list<std::uint8_t> code) {
    for (std::uint8_t b : code) ram.bytes[at++] = b;
  }

  MasterScheduler clock;
  TimedRam ram{clock};
  Port port{*this};
  CpuBus16 bus;
  std::array<std::uint8_t*, 256> pages{};
  IrqWire irq, nmi;
  RdyWire rdy;
  Cpu6502 cpu{bus, clock, 12, irq, nmi, rdy};
  Marker marker;
  std::vector<MasterTime> delays;
  std::vector<MasterTime> startsInAccess;  // instructionStart() as the port's accesses saw it
  bool promises = false;
  bool quiet = false;  // the port marks its reads quiet
  MasterTime changeAt = INT64_MAX;
  std::uint8_t changeTo = 0;
};

// runUntil: whole instructions, the first always, until the clock reaches the limit; the
// hook after each instruction that ran outside code (or every one), with the clock synced;
// instructionStart() the master time the running instruction began at.
TEST(CpuCoreRunUntil, StopsAtTheFirstInstructionEndPastTheLimit) {
  struct Calls {
    DirectRig* rig;
    bool stopAtFirst = false;
    MasterTime newLimit = 0;
    std::vector<std::array<MasterTime, 3>> seen;  // instruction start, clock, cycles
  };
  auto hook = [](void* context) {
    auto& calls = *static_cast<Calls*>(context);
    Cpu6502& cpu = calls.rig->cpu;
    calls.seen.push_back(
        {cpu.instructionStart(), calls.rig->clock.now(), static_cast<MasterTime>(cpu.cycles())});
    if (calls.newLimit != 0) cpu.setRunLimit(calls.newLimit);
    return calls.stopAtFirst;
  };
  // NOP; LDA $4000; NOP; JMP $0200: 2, 4, 2 and 3 cycles.
  auto prepare = [](DirectRig& rig) {
    rig.load(0x0200, {0xEA, 0xAD, 0x00, 0x40, 0xEA, 0x4C, 0x00, 0x02});
    rig.cpu.reset(true);
    rig.ram.log.clear();
    return rig.clock.now();
  };
  {
    DirectRig rig(true);
    const MasterTime start = prepare(rig);
    Calls calls{&rig, false, 0, {}};
    rig.cpu.runUntil(start + 10 * 12, {hook, &calls, false});
    EXPECT_EQ(rig.cpu.cycles(), 7u + 11u) << "ends with the JMP, the first to end past 10";
    EXPECT_EQ(rig.clock.now(), start + 11 * 12) << "the clock is synced on leaving";
    EXPECT_EQ(rig.cpu.instructionStart(), start + 8 * 12);
    ASSERT_EQ(rig.ram.log.size(), 1u);
    EXPECT_EQ(rig.ram.log[0].time, start + 5 * 12 + 6) << "the device read, half-way";
    ASSERT_EQ(calls.seen.size(), 1u) << "only the LDA ran outside code";
    EXPECT_EQ(calls.seen[0], (std::array<MasterTime, 3>{start + 2 * 12, start + 6 * 12, 7 + 6}));
  }
  {
    DirectRig rig(true);
    const MasterTime start = prepare(rig);
    Calls calls{&rig, false, 0, {}};
    rig.cpu.runUntil(start, {hook, &calls, true});
    EXPECT_EQ(rig.cpu.cycles(), 7u + 2u) << "a limit already reached still runs one";
    rig.cpu.runUntil(start + 100 * 12, {hook, &calls, true});
    ASSERT_EQ(calls.seen.size(), 1u + 36u) << "every instruction: 3 + 8 rounds of 4 + 1";
    EXPECT_EQ(rig.cpu.cycles(), 7u + 2u + 99u);
  }
  {
    DirectRig rig(true);
    const MasterTime start = prepare(rig);
    Calls calls{&rig, false, 0, {}};
    calls.stopAtFirst = true;
    rig.cpu.runUntil(start + 100 * 12, {hook, &calls, false});
    EXPECT_EQ(rig.cpu.cycles(), 7u + 6u) << "the hook stopped the run after the LDA";
    calls.stopAtFirst = false;
    calls.newLimit = start + 20 * 12;
    rig.cpu.runUntil(start + 1000 * 12, {hook, &calls, false});
    EXPECT_EQ(rig.cpu.cycles(), 7u + 6u + 16u) << "the hook lowered the limit";
  }
  // Each instruction starts where the one before ended, with the period fixed and with cycles
  // of varying length from a source; a device asking inside its access (the clock then stands
  // within the cycle) gets the start of the instruction that reads it, the LDA.
  struct Varying final : contracts::hardware::CycleLengthSource {
    std::int64_t cycleLength() override { return (++n % 3) == 0 ? 13 : 12; }
    int n = 0;
  };
  for (const bool varying : {false, true}) {
    SCOPED_TRACE(varying ? "lengths from a source" : "a fixed period");
    DirectRig rig(true);
    const MasterTime start = prepare(rig);
    Varying lengths;
    if (varying) rig.cpu.setCycleLength(&lengths);
    Calls calls{&rig, false, 0, {}};
    rig.cpu.runUntil(start + 60 * 12, {hook, &calls, true});
    ASSERT_GT(calls.seen.size(), 10u);
    EXPECT_EQ(calls.seen[0][0], start);
    for (std::size_t i = 1; i < calls.seen.size(); ++i) {
      EXPECT_EQ(calls.seen[i][0], calls.seen[i - 1][1]) << "instruction " << i;
    }
    EXPECT_EQ(rig.cpu.instructionStart(), calls.seen.back()[0]) << "after the run";
    ASSERT_GE(rig.startsInAccess.size(), 2u);
    for (std::size_t k = 0; k < rig.startsInAccess.size() && 1 + 4 * k < calls.seen.size(); ++k)
      EXPECT_EQ(rig.startsInAccess[k], calls.seen[1 + 4 * k][0]) << "LDA " << k;
  }
}

// What makes runUntil's loop take its checked path (a halt, a stop predicate, a cycle-length
// source) counts from the next instruction when it comes mid-run: a JAM's, or a hook's after
// the device read. NOP; LDA $4000; NOP; NOP; JAM.
TEST(CpuCoreRunUntil, AHaltPredicateOrSourceMidRunCountsFromTheNextInstruction) {
  enum class Change { kNone, kPredicate, kSource };
  struct Fifteen final : contracts::hardware::CycleLengthSource {
    std::int64_t cycleLength() override { return 15; }
  };
  struct Case {
    const char* name;
    Change change;
    std::uint64_t cycles;  // after the run from the reset's 7
    MasterTime clock;      // from the start
    std::uint16_t pc;
  };
  const Case cases[] = {
      // 2 + 4 + 2 + 2, the JAM's fetch, then idle cycles to the limit (40 cycles on).
      {"the JAM halts the loop", Change::kNone, 40, 40 * 12, 0x0207},
      {"a predicate set by the hook stops before the next NOP", Change::kPredicate, 6, 6 * 12,
       0x0204},
      // From the first NOP after the read on, 15 clocks a cycle, through the idle cycles (the
      // limit, aimed by count before the source came, is not looked at again).
      {"a source set by the hook times the next instructions", Change::kSource, 0, 0, 0x0207},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirectRig rig(true);
    rig.load(0x0200, {0xEA, 0xAD, 0x00, 0x40, 0xEA, 0xEA, 0x02});
    rig.cpu.reset(true);
    const MasterTime start = rig.clock.now();
    Fifteen fifteen;
    struct Hook {
      DirectRig* rig;
      Change change;
      Fifteen* source;
      std::vector<std::array<MasterTime, 2>> seen;  // instruction start, clock
    } hook{&rig, c.change, &fifteen, {}};
    auto after = [](void* context) {
      auto& h = *static_cast<Hook*>(context);
      h.seen.push_back({h.rig->cpu.instructionStart(), h.rig->clock.now()});
      // After the LDA, the second instruction.
      if (h.seen.size() == 2 && h.change == Change::kPredicate) {
        h.rig->cpu.setStopPredicate([] { return true; });
      }
      if (h.seen.size() == 2 && h.change == Change::kSource) h.rig->cpu.setCycleLength(h.source);
      return false;
    };
    rig.cpu.runUntil(start + 40 * 12, {after, &hook, true});
    for (std::size_t i = 1; i < hook.seen.size(); ++i) {
      EXPECT_EQ(hook.seen[i][0], hook.seen[i - 1][1]) << "instruction " << i << " starts late";
    }
    if (c.change == Change::kSource) {
      ASSERT_GT(rig.cpu.cycles(), 7u + 10u);
      EXPECT_EQ(rig.clock.now() - start,
                6 * 12 + static_cast<MasterTime>(rig.cpu.cycles() - 7 - 6) * 15);
    } else {
      EXPECT_EQ(rig.cpu.cycles(), 7 + c.cycles);
      EXPECT_EQ(rig.clock.now() - start, c.clock);
    }
    EXPECT_EQ(rig.cpu.registers().pc, c.pc);
    EXPECT_EQ(rig.cpu.halted(), c.change != Change::kPredicate);
  }
}

// Interrupt and call observers only watch: they see the clock synced to where they are
// called, and the run's hook is not called for them, only after the device read.
TEST(CpuCoreRunUntil, ObserversAloneCallNoHook) {
  struct Seen final : contracts::hardware::InterruptObserver, contracts::hardware::CallObserver {
    explicit Seen(const MasterScheduler& c) : clock(c) {}
    void onInterrupt(std::int32_t, std::uint16_t, std::uint16_t) override { note('I'); }
    void onCall(std::uint16_t, std::uint16_t) override { note('J'); }
    void onReturn(std::int32_t kind) override {
      note(kind == contracts::hardware::kReturnRts ? 'R' : 'T');
    }
    void onResetStart(bool) override {}
    void onResetDone() override {}
    void note(char what) { log.push_back({what, clock.now()}); }
    const MasterScheduler& clock;
    std::vector<std::pair<char, MasterTime>> log;
  };
  DirectRig rig(true);
  // JSR $0210; LDA $4000; JMP $0200 (6, 4, 3 cycles); at $0210 BRK (7, returning to $0212)
  // and RTS (6); the handler at $0400 RTI (6): 32 cycles a round.
  rig.load(0x0200, {0x20, 0x10, 0x02, 0xAD, 0x00, 0x40, 0x4C, 0x00, 0x02});
  rig.load(0x0210, {0x00, 0xEA, 0x60});
  rig.load(0x0400, {0x40});
  rig.ram.bytes[0xFFFE] = 0x00;
  rig.ram.bytes[0xFFFF] = 0x04;
  Seen seen(rig.clock);
  rig.cpu.setCallObserver(&seen);
  rig.cpu.setInterruptObserver(&seen);
  rig.cpu.reset(true);
  const MasterTime start = rig.clock.now();
  int hooks = 0;
  auto hook = [](void* context) {
    ++*static_cast<int*>(context);
    return false;
  };
  rig.cpu.runUntil(start + 3 * 32 * 12 - 1, {hook, &hooks, false});
  EXPECT_EQ(rig.clock.now(), start + 3 * 32 * 12);
  EXPECT_EQ(hooks, 3) << "one for each LDA $4000";
  std::vector<std::pair<char, MasterTime>> expected;
  for (MasterTime round = 0; round < 3; ++round) {
    const MasterTime at = start + round * 32 * 12;
    expected.insert(
        expected.end(),
        {{'J', at + 6 * 12}, {'I', at + 13 * 12}, {'T', at + 19 * 12}, {'R', at + 25 * 12}});
  }
  EXPECT_EQ(seen.log, expected);
  rig.cpu.setCallObserver(nullptr);
  rig.cpu.setInterruptObserver(nullptr);
}

// An event a device write queues lands inside instructions that run on RAM alone; the core's
// budget must end there so that it fires in the same cycle as on the device-per-access path,
// whether the run is run() or runUntil().
TEST(CpuCoreRunUntil, BudgetMeetsAnEventQueuedByADeviceWrite) {
  auto outcome = [](bool direct, bool until) {
    DirectRig rig(direct);
    // STA $4000; then INC $10 / LDA $10 / JMP round a loop on RAM.
    rig.load(0x0200, {0x8D, 0x00, 0x40, 0xE6, 0x10, 0xA5, 0x10, 0x4C, 0x03, 0x02});
    rig.delays = {3, 6, 7, 12 * 5 + 1, 12 * 17 + 6, 12 * 40 + 11};
    rig.cpu.reset(true);
    const MasterTime start = rig.clock.now();
    if (until) {
      rig.cpu.runUntil(start + 60 * 12, {});
    } else {
      rig.cpu.run(60);
    }
    std::vector<std::int64_t> out;
    for (const auto& [time, cycles] : rig.marker.seen)
      out.insert(out.end(), {time - start, cycles});
    out.insert(out.end(), {static_cast<std::int64_t>(rig.cpu.cycles()), rig.clock.now() - start,
                           rig.ram.bytes[0x10]});
    return out;
  };
  const std::vector<std::int64_t> reference = outcome(false, false);
  ASSERT_EQ(reference.size(), 6u * 2 + 3);
  // The write's cycle is the fourth (from 7 + 3 cycles on); it happens half-way through.
  EXPECT_EQ(reference[0], 3 * 12 + 6 + 3);
  EXPECT_EQ(reference[1], 7 + 3) << "delivered inside the write's own cycle";
  EXPECT_EQ(outcome(true, false), reference);
  EXPECT_EQ(outcome(true, true), reference);
  EXPECT_EQ(outcome(false, true), reference);
}

// A loop that comes back to the same registers without writing or touching a device repeats
// exactly until something outside the core runs, and runUntil passes over such iterations at
// once; with the skip off, a jump to itself steps its iterations in a loop of their reads.
// Against every instruction watched by a hook (no passing over) and against the device path
// (every access a call): the same cycle counts where outside code sees the CPU, the same stop,
// the same registers, memory and open bus.
TEST(CpuCoreRunUntil, RepeatedIterationsPassedOverEndWhereSteppingEnds) {
  // Writes $10 = 1 at its time, as a device or a DMA might.
  struct Poke final : contracts::hardware::EventListener {
    void onEvent(MasterTime, std::int32_t value) override {
      rig->ram.bytes[0x10] = static_cast<std::uint8_t>(value);
      seen.push_back(static_cast<std::int64_t>(rig->cpu.cycles()));
    }
    DirectRig* rig = nullptr;
    std::vector<std::int64_t> seen;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> code;                          // at $0200; the NMI handler at $0300
    std::vector<std::pair<MasterTime, std::int32_t>> pokes;  // cycles after the start, value
    std::int64_t nmiAt;                                      // cycles after the start, or -1
    MasterTime limit;                                        // master clocks after the start
  };
  const Case cases[] = {
      // LDA $10; BEQ back; INC $11; JMP itself.
      {"a polling loop left when memory changes, then a jump to itself",
       {0xA5, 0x10, 0xF0, 0xFC, 0xE6, 0x11, 0x4C, 0x06, 0x02},
       {{1003, 1}},
       -1,
       5000 * 12 + 5},
      // CMP $10; BNE back (A = 0, so it spins while $10 is not 0); the NMI handler counts.
      {"a loop an NMI breaks into and returns to",
       {0xC5, 0x10, 0xD0, 0xFC, 0x4C, 0x04, 0x02},
       {{300, 5}, {9000, 0}},
       4321,
       20000 * 12},
      // LDX #$30; DEX; BNE back; then LDA $10; BEQ back: a counting loop is never repeated.
      {"a counting loop, then a polling one cut by the run limit",
       {0xA2, 0x30, 0xCA, 0xD0, 0xFD, 0xA5, 0x10, 0xF0, 0xFC, 0x00},
       {},
       -1,
       7777 * 12 + 11},

      // NOP; JMP itself, with the NMI (its handler at $0300) breaking in twice.
      {"a jump to itself two NMIs break into",
       {0xEA, 0x4C, 0x01, 0x02},
       {{2000, 7}},
       777,
       4000 * 12 + 3},
  };
  struct Outcome {
    std::vector<std::int64_t> pokesSeen;
    std::vector<std::uint8_t> stack;
    std::uint64_t cycles;
    MasterTime clock;
    CpuRegisters registers;
    std::uint8_t counter;
    std::uint8_t lastValue;
    MasterTime instructionStart;
  };
  // kStepped: the skip off, a jump to itself stepping its iterations (stepSelfJumps).
  enum class Path { kPassOver, kStepped, kEveryInstruction, kDevices };
  auto run = [](const Case& c, Path path, MasterTime limit) {
    DirectRig rig(path != Path::kDevices);
    rig.cpu.setLoopSkip(path != Path::kStepped);
    std::uint16_t at = 0x0200;
    for (std::uint8_t b : c.code) rig.ram.bytes[at++] = b;
    // $0300: INC $12; RTI.
    rig.load(0x0300, {0xE6, 0x12, 0x40});
    rig.ram.bytes[0xFFFA] = 0x00;
    rig.ram.bytes[0xFFFB] = 0x03;
    rig.cpu.reset(true);
    const MasterTime start = rig.clock.now();
    Poke poke;
    poke.rig = &rig;
    for (const auto& [cycles, value] : c.pokes)
      rig.clock.schedule(start + cycles * 12 + 3, poke, value);
    LineSetter nmi(rig.nmi);
    if (c.nmiAt >= 0) {
      rig.clock.schedule(start + c.nmiAt * 12 + 1, nmi, 1);
      rig.clock.schedule(start + c.nmiAt * 12 + 40, nmi, 0);
      rig.clock.schedule(start + c.nmiAt * 12 * 3 + 1, nmi, 1);
      rig.clock.schedule(start + c.nmiAt * 12 * 3 + 40, nmi, 0);
    }
    auto never = [](void*) { return false; };
    if (path == Path::kEveryInstruction) {
      rig.cpu.runUntil(start + limit, {never, nullptr, true});
    } else {
      rig.cpu.runUntil(start + limit, {});
    }
    Outcome out{poke.seen,           {},
                rig.cpu.cycles(),    rig.clock.now() - start,
                rig.cpu.registers(), rig.ram.bytes[0x12],
                rig.bus.lastValue(), rig.cpu.instructionStart() - start};
    out.stack.assign(rig.ram.bytes.begin() + 0x1F0, rig.ram.bytes.begin() + 0x200);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The run limit swept over an iteration of the loops.
    for (MasterTime limit = c.limit; limit < c.limit + 5 * 12; limit += 5) {
      SCOPED_TRACE(limit);
      const Outcome watched = run(c, Path::kEveryInstruction, limit);
      for (Path path : {Path::kPassOver, Path::kStepped, Path::kDevices}) {
        SCOPED_TRACE(static_cast<int>(path));
        const Outcome got = run(c, path, limit);
        EXPECT_EQ(got.pokesSeen, watched.pokesSeen) << "the CPU's cycle count seen by the events";
        EXPECT_EQ(got.cycles, watched.cycles);
        EXPECT_EQ(got.clock, watched.clock);
        EXPECT_EQ(got.registers.pc, watched.registers.pc);
        EXPECT_EQ(got.registers.a, watched.registers.a);
        EXPECT_EQ(got.registers.x, watched.registers.x);
        EXPECT_EQ(got.registers.sp, watched.registers.sp);
        EXPECT_EQ(got.registers.p, watched.registers.p);
        EXPECT_EQ(got.stack, watched.stack) << "the NMI's pushes";
        EXPECT_EQ(got.counter, watched.counter) << "NMIs taken";
        EXPECT_EQ(got.lastValue, watched.lastValue) << "the open bus the last read left";
        EXPECT_EQ(got.instructionStart, watched.instructionStart);
      }
      EXPECT_GE(watched.clock, limit);
    }
  }
}

// A counting loop (DEX, DEY, INX or INY and BNE, BPL or BMI back onto it) passed at once ends
// where stepping it does: every step and branch pair from each edge value, cut by the run limit,
// by an event's deadline and by an NMI whose handler moves the counter, with the repeated-loop
// skip on and off.
TEST(CpuCoreRunUntil, CountingLoopsMatchTheInstructionLoop) {
  struct Loop {
    std::uint8_t load;  // LDX or LDY immediate
    std::uint8_t step;
    std::uint8_t branch;
  };
  std::vector<Loop> loops;
  for (const auto& [load, step] : {std::pair<std::uint8_t, std::uint8_t>{0xA2, 0xCA},
                                   {0xA0, 0x88},
                                   {0xA2, 0xE8},
                                   {0xA0, 0xC8}}) {
    for (std::uint8_t branch : {0xD0, 0x10, 0x30}) loops.push_back({load, step, branch});
  }
  struct Cut {
    const char* name;
    MasterTime limit;    // master clocks after the start
    std::int64_t event;  // cycles after the start, or -1
    std::int64_t nmiAt;  // cycles after the start, or -1
  };
  const Cut cuts[] = {
      {"run to the end", 1400 * 12, -1, -1},
      {"the run limit inside the loop", 333 * 12 + 5, -1, -1},
      {"the run limit on an iteration's edge", 402 * 12, -1, -1},
      {"an event's deadline inside the loop", 1400 * 12, 211, -1},
      {"an NMI whose handler steps X", 1400 * 12, -1, 517},
  };
  struct Outcome {
    std::vector<std::pair<MasterTime, std::int64_t>> seen;
    std::uint64_t cycles;
    MasterTime clock;
    CpuRegisters registers;
    std::uint8_t lastValue;
  };
  enum class Path { kPassed, kPassedSkipOff, kEveryInstruction, kDevices };
  // At $0200, or with the branch's operand the last byte of its page (each taken branch
  // crosses into the loop's page: 4 cycles).
  auto run = [](const Loop& loop, std::uint8_t value, const Cut& cut, Path path, bool crossing) {
    DirectRig rig(path != Path::kDevices);
    // LD? #value; step; branch back; STA $10; JMP to itself. The NMI handler: INX; RTI.
    const std::uint16_t at = crossing ? 0x02FB : 0x0200;
    const auto self = static_cast<std::uint16_t>(at + 7);
    rig.load(at, {loop.load, value, loop.step, loop.branch, 0xFD, 0x85, 0x10, 0x4C,
                  static_cast<std::uint8_t>(self), static_cast<std::uint8_t>(self >> 8)});
    rig.ram.bytes[0xFFFC] = static_cast<std::uint8_t>(at);
    rig.load(0x0400, {0xE8, 0x40});
    rig.ram.bytes[0xFFFA] = 0x00;
    rig.ram.bytes[0xFFFB] = 0x04;
    rig.cpu.reset(true);
    rig.cpu.setLoopSkip(path != Path::kPassedSkipOff);
    const MasterTime start = rig.clock.now();
    if (cut.event >= 0) rig.clock.schedule(start + cut.event * 12 + 3, rig.marker, 0);
    LineSetter nmi(rig.nmi);
    if (cut.nmiAt >= 0) {
      rig.clock.schedule(start + cut.nmiAt * 12 + 1, nmi, 1);
      rig.clock.schedule(start + cut.nmiAt * 12 + 40, nmi, 0);
    }
    auto never = [](void*) { return false; };
    if (path == Path::kEveryInstruction) {
      rig.cpu.runUntil(start + cut.limit, {never, nullptr, true});
    } else {
      rig.cpu.runUntil(start + cut.limit, {});
    }
    return Outcome{rig.marker.seen, rig.cpu.cycles(), rig.clock.now() - start, rig.cpu.registers(),
                   rig.bus.lastValue()};
  };
  const auto same = [](const Outcome& got, const Outcome& want) {
    return got.seen == want.seen && got.cycles == want.cycles && got.clock == want.clock &&
           got.registers.pc == want.registers.pc && got.registers.x == want.registers.x &&
           got.registers.y == want.registers.y && got.registers.p == want.registers.p &&
           got.registers.sp == want.registers.sp && got.lastValue == want.lastValue;
  };
  for (const Loop& loop : loops) {
    for (int value = 0; value < 256; ++value) {
      const bool edge = value <= 1 || (value >= 0x7E && value <= 0x81) || value >= 0xFE;
      for (const Cut& cut : cuts) {
        if (!edge && &cut != &cuts[0]) continue;  // every value runs to the end, the edges cut
        const auto v = static_cast<std::uint8_t>(value);
        for (bool crossing : {false, true}) {
          if (crossing && !edge) continue;
          const Outcome want = run(loop, v, cut, Path::kEveryInstruction, crossing);
          for (Path path : {Path::kPassed, Path::kPassedSkipOff, Path::kDevices}) {
            EXPECT_TRUE(same(run(loop, v, cut, path, crossing), want))
                << "loop " << int{loop.step} << "/" << int{loop.branch} << " from " << value << ": "
                << cut.name
                << (path == Path::kDevices         ? " (no direct pages)"
                    : path == Path::kPassedSkipOff ? " (the repeated-loop skip off)"
                                                   : "")
                << (crossing ? ", crossing a page" : "");
          }
        }
      }
    }
  }
}

// An interrupt sequence run inline ends as the one sampled cycle by cycle (no direct pages):
// an IRQ held and never acknowledged, re-entered after each RTI, and a BRK, each with an NMI
// edge swept over every cycle around the sequences (latched before one, inside one, after).
TEST(CpuInterruptSequence, InlineMatchesTheSampledCycles) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> code;  // at $0200
    bool irqHeld;
  };
  const Case cases[] = {
      // CLI; INC $10; JMP back to the INC. The IRQ handler (INC $11; RTI) never acknowledges.
      {"a held IRQ re-entered after each RTI", {0x58, 0xE6, 0x10, 0x4C, 0x01, 0x02}, true},
      // BRK, its padding byte, INC $10, then again.
      {"BRK", {0x00, 0xEA, 0xE6, 0x10, 0x4C, 0x00, 0x02}, false},
  };
  struct Outcome {
    std::uint64_t cycles;
    CpuRegisters registers;
    CpuSampling sampling;
    std::array<std::uint8_t, 3> counters;
    std::vector<std::uint8_t> stack;
    std::uint8_t lastValue;
  };
  auto run = [](const Case& c, std::int64_t nmiAt, bool direct) {
    DirectRig rig(direct);
    std::copy(c.code.begin(), c.code.end(), rig.ram.bytes.begin() + 0x0200);
    rig.load(0x0300, {0xE6, 0x11, 0x40});  // the IRQ and BRK handler
    rig.load(0x0400, {0xE6, 0x12, 0x40});  // the NMI handler
    rig.ram.bytes[0xFFFE] = 0x00;
    rig.ram.bytes[0xFFFF] = 0x03;
    rig.ram.bytes[0xFFFA] = 0x00;
    rig.ram.bytes[0xFFFB] = 0x04;
    rig.cpu.reset(true);
    LineSetter irq(rig.irq);
    LineSetter nmi(rig.nmi);
    irq.set(c.irqHeld);
    const MasterTime start = rig.clock.now();
    rig.clock.schedule(start + nmiAt * 12 + 5, nmi, 1);
    rig.clock.schedule(start + (nmiAt + 60) * 12 + 5, nmi, 0);
    rig.cpu.runUntil(start + 150 * 12, {});
    Outcome out{rig.cpu.cycles(),
                rig.cpu.registers(),
                rig.cpu.sampling(),
                {rig.ram.bytes[0x10], rig.ram.bytes[0x11], rig.ram.bytes[0x12]},
                {},
                rig.bus.lastValue()};
    out.stack.assign(rig.ram.bytes.begin() + 0x1E0, rig.ram.bytes.begin() + 0x200);
    return out;
  };
  for (const Case& c : cases) {
    for (std::int64_t nmiAt = 0; nmiAt < 40; ++nmiAt) {
      SCOPED_TRACE(std::string(c.name) + ", the NMI at cycle " + std::to_string(nmiAt));
      const Outcome want = run(c, nmiAt, false);
      const Outcome got = run(c, nmiAt, true);
      EXPECT_EQ(got.cycles, want.cycles);
      EXPECT_EQ(got.registers.pc, want.registers.pc);
      EXPECT_EQ(got.registers.sp, want.registers.sp);
      EXPECT_EQ(got.registers.p, want.registers.p);
      EXPECT_EQ(got.sampling, want.sampling);
      EXPECT_EQ(got.counters, want.counters) << "the handlers' counts";
      EXPECT_EQ(got.stack, want.stack);
      EXPECT_EQ(got.lastValue, want.lastValue);
    }
  }
}

// Writes the port's register $4002 at its time, as the picture unit's flags change.
struct Flip final : contracts::hardware::EventListener {
  void onEvent(MasterTime, std::int32_t value) override {
    rig->ram.bytes[0x4002] = static_cast<std::uint8_t>(value);
  }
  DirectRig* rig = nullptr;
};

// A device read and a branch back onto it (LDA/LDX/LDY/BIT abs; Bxx -5) run in runPolls,
// their plain cycles counted at once; the reference is the same program with a hook on every
// instruction (which keeps to the instruction loop) and on a bus without direct pages.
TEST(CpuCoreRunUntil, PollLoopsMatchTheInstructionLoop) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> code;                          // at $0200; the NMI handler at $0300
    std::vector<std::pair<MasterTime, std::int32_t>> flips;  // cycles after the start, value
    std::int64_t nmiAt;                                      // cycles after the start, or -1
    MasterTime limit;                                        // master clocks after the start
  };
  const Case cases[] = {
      // LDA $4002; BPL back; INC $11; JMP back to the poll.
      {"LDA and BPL until bit 7, twice",
       {0xAD, 0x02, 0x40, 0x10, 0xFB, 0xE6, 0x11, 0xA9, 0x00, 0x8D, 0x02, 0x40, 0x4C, 0x00, 0x02},
       {{1001, 0x80}, {2503, 0x80}},
       -1,
       4000 * 12 + 7},
      // BIT $4002; BVC back; an NMI breaks in and returns to the loop.
      {"BIT and BVC with an NMI in the loop",
       {0x2C, 0x02, 0x40, 0x50, 0xFB, 0xE6, 0x11, 0x4C, 0x05, 0x02},
       {{3000, 0x40}},
       1234,
       5000 * 12},
      // LDX $4002; BMI back while bit 7 is set; LDY $4002; BNE back while not 0; INC $11;
      // JMP itself.
      {"LDX with BMI, then LDY with BNE",
       {0xAE, 0x02, 0x40, 0x30, 0xFB, 0xAC, 0x02, 0x40, 0xD0, 0xFB, 0xE6, 0x11, 0x4C, 0x0C, 0x02},
       {{0, 0x80}, {700, 0x01}, {1900, 0x00}},
       -1,
       2555 * 12 + 5},
  };
  struct Outcome {
    std::vector<std::pair<MasterTime, std::uint8_t>> reads;  // the port's, time and value
    std::uint64_t cycles;
    MasterTime clock;
    CpuRegisters registers;
    std::uint8_t loops;
    std::uint8_t nmis;
    std::vector<std::uint8_t> stack;
  };
  enum class Path { kPolls, kEveryInstruction, kDevices };
  auto run = [](const Case& c, Path path) {
    DirectRig rig(path != Path::kDevices);
    std::uint16_t at = 0x0200;
    for (std::uint8_t b : c.code) rig.ram.bytes[at++] = b;
    rig.load(0x0300, {0xE6, 0x12, 0x40});  // INC $12; RTI
    rig.ram.bytes[0xFFFA] = 0x00;
    rig.ram.bytes[0xFFFB] = 0x03;
    rig.cpu.reset(true);
    rig.ram.log.clear();
    const MasterTime start = rig.clock.now();
    Flip flip;
    flip.rig = &rig;
    for (const auto& [cycles, value] : c.flips)
      rig.clock.schedule(start + cycles * 12 + 5, flip, value);
    LineSetter nmi(rig.nmi);
    if (c.nmiAt >= 0) {
      rig.clock.schedule(start + c.nmiAt * 12 + 1, nmi, 1);
      rig.clock.schedule(start + c.nmiAt * 12 + 40, nmi, 0);
    }
    auto never = [](void*) { return false; };
    rig.cpu.runUntil(start + c.limit, {never, nullptr, path == Path::kEveryInstruction});
    Outcome out{{},
                rig.cpu.cycles(),
                rig.clock.now() - start,
                rig.cpu.registers(),
                rig.ram.bytes[0x11],
                rig.ram.bytes[0x12],
                {}};
    for (const Access& a : rig.ram.log) {
      if (a.address == 0x4002 && !a.write) out.reads.push_back({a.time - start, a.value});
    }
    out.stack.assign(rig.ram.bytes.begin() + 0x1F0, rig.ram.bytes.begin() + 0x200);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome watched = run(c, Path::kEveryInstruction);
    EXPECT_GT(watched.reads.size(), 100u) << "the loops poll";
    EXPECT_GT(watched.loops + watched.nmis, 0) << "and get out of them";
    for (Path path : {Path::kPolls, Path::kDevices}) {
      const Outcome got = run(c, path);
      EXPECT_EQ(got.reads, watched.reads) << "each poll at its time, with its value";
      EXPECT_EQ(got.cycles, watched.cycles);
      EXPECT_EQ(got.clock, watched.clock);
      EXPECT_EQ(got.registers.pc, watched.registers.pc);
      EXPECT_EQ(got.registers.a, watched.registers.a);
      EXPECT_EQ(got.registers.x, watched.registers.x);
      EXPECT_EQ(got.registers.y, watched.registers.y);
      EXPECT_EQ(got.registers.sp, watched.registers.sp);
      EXPECT_EQ(got.registers.p, watched.registers.p);
      EXPECT_EQ(got.loops, watched.loops);
      EXPECT_EQ(got.nmis, watched.nmis);
      EXPECT_EQ(got.stack, watched.stack) << "the NMI's pushes";
    }
    EXPECT_GE(watched.clock, c.limit);
  }
}

// A poll loop's reads the port promises to repeat pass whole (passRepeatedPolls), but for the
// last before a bound: the promise's end, the scheduler's deadline (an event; the alarm, which
// inline cycles may pass but a device read rings), the run limit. Each bound is swept over two
// iterations a cycle at a time, and a master clock either side of a read's access, so that
// passing one read too many ends the loop 7 cycles late. The reference is the instruction loop.
TEST(CpuCoreRunUntil, PromisedPollReadsPassUpToEveryBound) {
  enum class Bound { kPromise, kEvent, kAlarm, kLimit };
  struct Outcome {
    std::vector<std::pair<MasterTime, std::uint8_t>> reads;
    std::uint64_t cycles;
    MasterTime clock;
    CpuRegisters registers;
    std::uint8_t done;
  };
  // LDA $4002; BPL back; INC $11; JMP itself. The port reads 0 until the bound's change.
  auto run = [](Bound bound, MasterTime at, bool everyInstruction, bool promises) {
    DirectRig rig(true);
    rig.load(0x0200, {0xAD, 0x02, 0x40, 0x10, 0xFB, 0xE6, 0x11, 0x4C, 0x07, 0x02});
    rig.cpu.reset(true);
    rig.ram.log.clear();
    rig.promises = promises;
    const MasterTime start = rig.clock.now();
    Flip flip;
    flip.rig = &rig;
    MasterTime limit = start + 3000 * 12;
    switch (bound) {
      case Bound::kPromise:
        rig.changeAt = start + at;
        rig.changeTo = 0x80;
        break;
      case Bound::kEvent:
        rig.clock.schedule(start + at, flip, 0x80);
        break;
      case Bound::kAlarm:
        rig.clock.setAlarm(start + at, flip, 0x80, 50 * 12);
        break;
      case Bound::kLimit:
        limit = start + at;
        break;
    }
    auto never = [](void*) { return false; };
    rig.cpu.runUntil(limit, {never, nullptr, everyInstruction});
    Outcome out{
        {}, rig.cpu.cycles(), rig.clock.now() - start, rig.cpu.registers(), rig.ram.bytes[0x11]};
    for (const Access& a : rig.ram.log) {
      if (a.address == 0x4002 && !a.write) out.reads.push_back({a.time - start, a.value});
    }
    return out;
  };
  for (Bound bound : {Bound::kPromise, Bound::kEvent, Bound::kAlarm, Bound::kLimit}) {
    for (MasterTime cycle = 1500; cycle < 1514; ++cycle) {
      for (MasterTime clocks : {5, 6, 7}) {
        const MasterTime at = cycle * 12 + clocks;
        SCOPED_TRACE(testing::Message() << "bound " << static_cast<int>(bound) << " at " << at);
        const Outcome watched = run(bound, at, true, true);
        ASSERT_GT(watched.reads.size(), 200u);
        EXPECT_EQ(watched.done, bound == Bound::kLimit ? 0 : 1);
        EXPECT_EQ(run(bound, at, false, false).reads, watched.reads) << "no promise: each read";
        const Outcome got = run(bound, at, false, true);
        EXPECT_LT(got.reads.size(), 10u) << "the promised reads pass";
        EXPECT_TRUE(std::includes(watched.reads.begin(), watched.reads.end(), got.reads.begin(),
                                  got.reads.end()))
            << "the reads made are the reference's, at their times";
        ASSERT_FALSE(got.reads.empty());
        EXPECT_EQ(got.reads.back(), watched.reads.back()) << "the last read is made";
        EXPECT_EQ(got.cycles, watched.cycles);
        EXPECT_EQ(got.clock, watched.clock);
        EXPECT_EQ(got.registers.pc, watched.registers.pc);
        EXPECT_EQ(got.registers.a, watched.registers.a);
        EXPECT_EQ(got.registers.p, watched.registers.p);
        EXPECT_EQ(got.done, watched.done);
      }
    }
  }
}

// Reads and writes a device marks quiet pass a hook that lets them (RunHook::quietReadsPass):
// the hook is called only after instructions with other outside code (a write that queues
// events, an event, the alarm rung early, a probe), and the run is the one the same port, not
// quiet, makes with the hook after every device access. Events and the alarm are swept across
// the accesses' cycles: an access whose cycle holds one is not quiet, and a quiet read leaves
// the lines and the budget as they stand.
TEST(CpuCoreRunUntil, QuietReadsPassTheHookAndRunAsTheLoudOnes) {
  enum class Extra { kNone, kEvent, kAlarm, kProbe, kIrq };
  struct Seen {
    std::vector<std::pair<MasterTime, std::uint8_t>> reads;
    std::vector<std::pair<MasterTime, std::uint8_t>> writes;  // of $4001
    std::vector<std::array<MasterTime, 2>> hooks;             // instruction start, cycles
    std::vector<std::pair<MasterTime, std::int64_t>> markers;
    std::uint64_t cycles;
    MasterTime clock;
    CpuRegisters registers;
    std::uint8_t done;
    std::uint8_t irqs;
  };
  struct Probe final : contracts::hardware::AccessProbe {
    void onAccess(std::int32_t, std::uint16_t, std::uint8_t) override { ++count; }
    int count = 0;
  };
  // CLI; LDX #16; then LDA $4002; AND $4003; STA $4001 (quiet as the reads); DEX; BNE back,
  // 16 times; STA $4000 (queues the markers); INC $11; JMP to the LDX. The IRQ handler at
  // $0380: INC $13; RTI.
  auto run = [](Extra extra, MasterTime at, bool quiet) {
    DirectRig rig(true);
    rig.load(0x0200, {0x58, 0xA2, 0x10, 0xAD, 0x02, 0x40, 0x2D, 0x03, 0x40, 0x8D, 0x01, 0x40,
                      0xCA, 0xD0, 0xF4, 0x8D, 0x00, 0x40, 0xE6, 0x11, 0x4C, 0x01, 0x02});
    rig.load(0x0380, {0xE6, 0x13, 0x40});
    rig.ram.bytes[0xFFFE] = 0x80;
    rig.ram.bytes[0xFFFF] = 0x03;
    rig.ram.bytes[0x4002] = 0x81;
    rig.ram.bytes[0x4003] = 0x0F;
    rig.delays = {5, 40};
    rig.cpu.reset(true);
    rig.ram.log.clear();
    rig.quiet = quiet;
    const MasterTime start = rig.clock.now();
    Flip flip;
    flip.rig = &rig;
    Probe probe;
    LineSetter irq(rig.irq);
    switch (extra) {
      case Extra::kNone:
        break;
      case Extra::kEvent:
        rig.clock.schedule(start + at, flip, 0x7F);
        break;
      case Extra::kAlarm:
        rig.clock.setAlarm(start + at, flip, 0x7F, 50 * 12);
        break;
      case Extra::kProbe:
        rig.bus.setProbe(&probe);
        break;
      case Extra::kIrq:
        rig.clock.schedule(start + at, irq, 1);
        rig.clock.schedule(start + at + 300, irq, 0);
        break;
    }
    struct Hook {
      DirectRig* rig;
      std::vector<std::array<MasterTime, 2>> seen;
    } hook{&rig, {}};
    auto after = [](void* context) {
      auto& h = *static_cast<Hook*>(context);
      h.seen.push_back(
          {h.rig->cpu.instructionStart(), static_cast<MasterTime>(h.rig->cpu.cycles())});
      return false;
    };
    rig.cpu.runUntil(start + 4000 * 12, {after, &hook, false, true});
    Seen out{{},
             {},
             std::move(hook.seen),
             std::move(rig.marker.seen),
             rig.cpu.cycles(),
             rig.clock.now() - start,
             rig.cpu.registers(),
             rig.ram.bytes[0x11],
             rig.ram.bytes[0x13]};
    for (const Access& a : rig.ram.log) {
      if ((a.address == 0x4002 || a.address == 0x4003) && !a.write) {
        out.reads.push_back({a.time - start, a.value});
      }
      if (a.address == 0x4001 && a.write) out.writes.push_back({a.time - start, a.value});
    }
    return out;
  };
  for (Extra extra : {Extra::kNone, Extra::kEvent, Extra::kAlarm, Extra::kProbe, Extra::kIrq}) {
    for (MasterTime cycle = 1000;
         cycle <
         (extra == Extra::kEvent || extra == Extra::kAlarm || extra == Extra::kIrq ? 1018 : 1001);
         ++cycle) {
      for (MasterTime clocks : {0, 5, 6, 7}) {
        const MasterTime at = cycle * 12 + clocks;
        SCOPED_TRACE(testing::Message() << "extra " << static_cast<int>(extra) << " at " << at);
        const Seen loud = run(extra, at, false);
        ASSERT_GT(loud.reads.size(), 400u);
        ASSERT_GT(loud.done, 0) << "the loop's writes come too";
        const Seen got = run(extra, at, true);
        EXPECT_EQ(got.reads, loud.reads) << "each read at its time, with its value";
        ASSERT_GT(loud.writes.size(), 200u);
        EXPECT_EQ(got.writes, loud.writes) << "each quiet write at its time, with its value";
        EXPECT_EQ(got.markers, loud.markers) << "the write's events";
        EXPECT_EQ(got.cycles, loud.cycles);
        EXPECT_EQ(got.clock, loud.clock);
        EXPECT_EQ(got.registers.pc, loud.registers.pc);
        EXPECT_EQ(got.registers.a, loud.registers.a);
        EXPECT_EQ(got.registers.x, loud.registers.x);
        EXPECT_EQ(got.registers.p, loud.registers.p);
        EXPECT_EQ(got.done, loud.done);
        EXPECT_EQ(got.irqs, loud.irqs);
        EXPECT_TRUE(
            std::includes(loud.hooks.begin(), loud.hooks.end(), got.hooks.begin(), got.hooks.end()))
            << "the hook only after instructions the loud run calls it after";
        if (extra == Extra::kProbe) {
          EXPECT_EQ(got.hooks, loud.hooks) << "a probe sees every access: none is quiet";
        } else {
          EXPECT_LT(got.hooks.size() * 10, loud.hooks.size()) << "the accesses pass the hook";
          EXPECT_GE(got.hooks.size(), loud.done) << "but every write calls it";
        }
      }
      if (extra == Extra::kNone || extra == Extra::kProbe) break;
    }
  }
}

// A loop noted at the end of one run is not trusted in the next: a debugger or script may set
// the flags in between, and a promise holds only for what the noting read left. Here the port
// reads $80 (BPL falls through), the run ends after that read, N is cleared by hand, and the
// branch goes back: the next read must be made, and it leaves the loop.
TEST(CpuCoreRunUntil, ALoopNotedInAnEarlierRunIsReadAgainAfterTheRegistersAreSet) {
  for (const bool promises : {false, true}) {
    SCOPED_TRACE(promises);
    DirectRig rig(true);
    rig.load(0x0200, {0xAD, 0x02, 0x40, 0x10, 0xFB, 0xE6, 0x11, 0x4C, 0x07, 0x02});
    rig.cpu.reset(true);
    rig.ram.bytes[0x4002] = 0x80;
    rig.promises = promises;
    auto never = [](void*) { return false; };
    rig.cpu.runUntil(rig.clock.now() + 1, {never, nullptr, false});  // the LDA alone
    CpuRegisters edited = rig.cpu.registers();
    ASSERT_EQ(edited.pc, 0x0203);
    edited.p = static_cast<std::uint8_t>(edited.p & ~0x80);
    rig.cpu.setRegisters(edited);
    rig.ram.log.clear();
    rig.cpu.runUntil(rig.clock.now() + 200 * 12, {never, nullptr, false});
    EXPECT_EQ(rig.ram.bytes[0x11], 1) << "the read after the branch found $80 and left";
    std::size_t reads = 0;
    for (const Access& a : rig.ram.log) reads += a.address == 0x4002 && !a.write ? 1 : 0;
    EXPECT_EQ(reads, 1u);
  }
}

TEST_F(CpuCore, CycleLengthSourceReplacesThePeriod) {
  struct Fifteen final : contracts::hardware::CycleLengthSource {
    std::int64_t cycleLength() override { return 15; }
  } fifteen;
  load(0x0200, {0xEA});
  powerOn();
  cpu.setCycleLength(&fifteen);
  const MasterTime start = clock.now();
  cpu.run(1);
  EXPECT_EQ(ram.log[0].time, start + 7);
  EXPECT_EQ(ram.log[1].time, start + 15 + 7);
  EXPECT_EQ(clock.now(), start + 30);
}

TEST_F(CpuCore, RunCountsWholeInstructions) {
  load(0x0200, {0xEA, 0x00});
  load(0x0400, {0xEA, 0xEA});
  powerOn();
  EXPECT_EQ(cpu.run(0), 0u);
  EXPECT_EQ(cpu.registers().cycles, 7u);
  EXPECT_EQ(cpu.run(1), 2u);  // NOP
  EXPECT_EQ(cpu.run(1), 7u);  // BRK
  EXPECT_EQ(cpu.registers().pc, 0x0400);
  EXPECT_EQ(cpu.run(3), 4u);  // two NOPs: a run ends only between instructions
}

TEST_F(CpuCore, StopPredicateEndsTheRunBeforeAnInstruction) {
  load(0x0200, {0xEA, 0xEA, 0xEA});
  powerOn();
  int asked = 0;
  cpu.setStopPredicate([&] { return ++asked == 3; });
  EXPECT_EQ(cpu.run(100), 4u);
  EXPECT_EQ(cpu.registers().pc, 0x0202);
  cpu.setStopPredicate(nullptr);
}

TEST_F(CpuCore, SetRegistersDropsBitsFourAndFive) {
  cpu.setRegisters({0x1234, 1, 2, 3, 4, 0xFF, 0});
  EXPECT_EQ(cpu.registers().p, 0xEF);
  cpu.setRegisters({0x1234, 1, 2, 3, 4, 0x00, 0});
  EXPECT_EQ(cpu.registers().p, 0x20);
}

TEST_F(CpuCore, BrkPushesBreakFlagAndReportsItself) {
  load(0x0200, {0x00, 0xFF});
  powerOn();
  cpu.setInterruptObserver(&recorder);
  cpu.run(1);
  EXPECT_EQ(ram.bytes[0x01FD], 0x02);
  EXPECT_EQ(ram.bytes[0x01FC], 0x02);  // return address skips the padding byte
  EXPECT_EQ(ram.bytes[0x01FB], 0x34);  // I, B and bit 5
  EXPECT_EQ(recorder.interrupts, (std::vector<Recorder::Interrupt>{{2, 0x0202, 0x0400}}));
}

TEST_F(CpuCore, NmiEdgeDuringBrkPushesTakesTheSequenceOver) {
  LineSetter nmiSource(nmi);
  load(0x0200, {0x00, 0xFF});
  powerOn();
  cpu.setInterruptObserver(&recorder);
  // BRK: opcode, padding, then the first push in the third cycle.
  clock.schedule(clock.now() + 2 * 12 + 3, nmiSource, 1);
  cpu.run(1);
  EXPECT_EQ(cpu.registers().pc, 0x0300);
  EXPECT_EQ(ram.bytes[0x01FB] & 0x10, 0x10);  // still pushed as a BRK
  ASSERT_EQ(recorder.interrupts.size(), 1u);
  EXPECT_EQ(recorder.interrupts[0].kind, 2);
  EXPECT_EQ(recorder.interrupts[0].handler, 0x0300);
}

TEST_F(CpuCore, NmiEdgeDuringTheStatusPushWaitsForTheHandlersFirstInstruction) {
  LineSetter nmiSource(nmi);
  load(0x0200, {0x00, 0xFF});
  load(0x0400, {0x38, 0xEA});  // BRK handler: SEC, NOP
  powerOn();
  cpu.setInterruptObserver(&recorder);
  // BRK cycles: opcode, padding, PCH, PCL, P (the fifth), vector low, vector high.
  clock.schedule(clock.now() + 4 * 12 + 3, nmiSource, 1);
  cpu.run(1);
  ASSERT_EQ(recorder.interrupts.size(), 1u) << "the late edge took the BRK over";
  EXPECT_EQ(recorder.interrupts[0].handler, 0x0400);
  EXPECT_EQ(cpu.registers().pc, 0x0400) << "the NMI came before the handler's first instruction";
  cpu.run(1);  // SEC, then the NMI
  ASSERT_EQ(recorder.interrupts.size(), 2u);
  EXPECT_EQ(recorder.interrupts[1].kind, contracts::hardware::kInterruptNmi);
  EXPECT_EQ(recorder.interrupts[1].returnAddress, 0x0401);
}

TEST_F(CpuCore, NmiAlreadyAssertedAtResetNeedsANewEdge) {
  LineSetter nmiSource(nmi);
  nmiSource.set(true);
  load(0x0200, {0xEA, 0xEA, 0xEA, 0xEA});
  powerOn();
  cpu.run(1);
  cpu.run(1);
  EXPECT_EQ(cpu.registers().pc, 0x0202);
  nmiSource.set(false);
  cpu.run(1);
  nmiSource.set(true);
  cpu.setInterruptObserver(&recorder);
  cpu.run(1);  // the edge is seen in this NOP; the sequence follows it
  EXPECT_EQ(recorder.interrupts, (std::vector<Recorder::Interrupt>{{1, 0x0204, 0x0300}}));
  EXPECT_EQ(ram.bytes[0x01FB] & 0x10, 0x00);  // hardware interrupts push B clear
}

TEST_F(CpuCore, IrqIsTakenOnlyWhileIClearAndCliActsOneInstructionLate) {
  LineSetter irqSource(irq);
  // CLI, NOP, NOP
  load(0x0200, {0x58, 0xEA, 0xEA});
  powerOn();
  irqSource.set(true);
  cpu.setInterruptObserver(&recorder);
  cpu.run(1);  // CLI: I was still set at its last cycle
  EXPECT_TRUE(recorder.interrupts.empty());
  cpu.run(1);  // the NOP after it runs, then the IRQ sequence
  EXPECT_EQ(recorder.interrupts, (std::vector<Recorder::Interrupt>{{0, 0x0202, 0x0400}}));
  EXPECT_EQ(cpu.registers().p & 0x04, 0x04);
}

TEST_F(CpuCore, HardwareInterruptSequenceBusCycles) {
  LineSetter irqSource(irq);
  load(0x0200, {0xEA, 0xEA});
  powerOn();
  cpu.setRegisters({0x0200, 0, 0, 0, 0xFD, 0x00, 0});
  irqSource.set(true);
  EXPECT_EQ(cpu.run(1), 2u + 7u);
  ASSERT_EQ(ram.log.size(), 9u);
  const std::vector<std::pair<std::uint16_t, bool>> expected = {
      {0x0200, false}, {0x0201, false},                  // NOP
      {0x0201, false}, {0x0201, false},                  // two dummy reads at pc
      {0x01FD, true},  {0x01FC, true},  {0x01FB, true},  // pc high, pc low, p
      {0xFFFE, false}, {0xFFFF, false}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ram.log[i].address, expected[i].first) << "cycle " << i;
    EXPECT_EQ(ram.log[i].write, expected[i].second) << "cycle " << i;
  }
  EXPECT_EQ(ram.bytes[0x01FB], 0x20) << "pushed with B clear and bit 5 set";
}

TEST_F(CpuCore, NmiWinsOverAPendingIrq) {
  LineSetter irqSource(irq);
  LineSetter nmiSource(nmi);
  load(0x0200, {0xEA, 0xEA});
  powerOn();
  cpu.setRegisters({0x0200, 0, 0, 0, 0xFD, 0x00, 0});
  cpu.setInterruptObserver(&recorder);
  irqSource.set(true);
  nmiSource.set(true);
  cpu.run(1);
  EXPECT_EQ(recorder.interrupts, (std::vector<Recorder::Interrupt>{{1, 0x0201, 0x0300}}));
}

TEST_F(CpuCore, IrqMaskedBySetI) {
  LineSetter irqSource(irq);
  load(0x0200, {0xEA, 0xEA});
  powerOn();  // reset sets I
  irqSource.set(true);
  cpu.setInterruptObserver(&recorder);
  cpu.run(4);
  EXPECT_TRUE(recorder.interrupts.empty());
  EXPECT_EQ(cpu.registers().pc, 0x0202);
}

// An IRQ held while I masks it counts as no line at all, and on memory the core reads straight
// nothing copies the lines again by itself: each way of clearing I must. CLI and PLP take the
// IRQ after the next instruction, RTI at once, as with the line sampled every cycle.
TEST(CpuMaskedIrq, ClearingIOnPlainMemoryTakesTheHeldLine) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> clear;  // at $0210, after the loop; P with I clear on the stack
    std::uint16_t returnTo;           // the address the IRQ sequence pushes
  };
  const Case cases[] = {
      {"CLI", {0x58, 0xEA, 0xEA}, 0x0212},
      {"PLP", {0x28, 0xEA, 0xEA}, 0x0212},
      {"RTI", {0x40}, 0x0230},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatRamBus bus;
    MasterScheduler clock;
    IrqWire irq, nmi;
    RdyWire rdy;
    FlatCpu6502 cpu{bus, clock, 12, irq, nmi, rdy};
    LineSetter irqSource(irq);
    Recorder recorder;
    auto load = [&](std::uint16_t at, std::vector<std::uint8_t> code) {
      for (std::uint8_t b : code) bus.write(at++, b);
    };
    load(0xFFFC, {0x00, 0x02});
    load(0xFFFE, {0x00, 0x04});
    load(0x0400, {0x4C, 0x00, 0x04});  // the handler waits, I set
    // LDX #0; loop: DEX; BNE loop (256 times under the held line); JMP $0210.
    load(0x0200, {0xA2, 0x00, 0xCA, 0xD0, 0xFD, 0x4C, 0x10, 0x02});
    load(0x0210, c.clear);
    // The stack: P with I clear, then (for RTI) the return address $0230.
    load(0x01FB, {0x00, 0x30, 0x02});
    load(0x0230, {0xEA, 0xEA});
    cpu.reset(true);
    cpu.setRegisters({0x0200, 0, 0, 0, 0xFA, 0x04, 0});  // I set
    irqSource.set(true);
    cpu.setInterruptObserver(&recorder);
    cpu.runUntil(clock.now() + 12 * 1400, {});
    ASSERT_EQ(recorder.interrupts.size(), 1u) << "the IRQ is taken once I clears";
    EXPECT_EQ(recorder.interrupts[0].returnAddress, c.returnTo);
  }
}

// An NMI line held after its edge was taken (the vertical blank's, until $2002 is read) costs
// nothing a cycle: the core stops sampling it while it stays at the level last sampled. Each
// rise is still taken once, at the instruction where sampling every cycle takes it, whether
// the wait loop is passed over or stepped, and a rise right after a fall is not lost.
TEST(CpuHeldNmi, EachRiseIsTakenOnceWhileTheLineStaysHeld) {
  struct Timed final : contracts::hardware::InterruptObserver {
    explicit Timed(const MasterScheduler& c) : clock(c) {}
    void onInterrupt(std::int32_t kind, std::uint16_t returnAddress, std::uint16_t) override {
      seen.push_back({kind, returnAddress, clock.now()});
    }
    struct Seen {
      std::int32_t kind;
      std::uint16_t returnAddress;
      MasterTime time;
      bool operator==(const Seen&) const = default;
    };
    const MasterScheduler& clock;
    std::vector<Seen> seen;
  };
  // Line edges, in CPU cycles from the start: {time, level}.
  struct Case {
    const char* name;
    std::vector<std::pair<int, bool>> edges;
    std::size_t nmis;
  };
  const Case cases[] = {
      {"held all run", {{100, true}}, 1},
      {"held, released, raised again", {{100, true}, {2500, false}, {2600, true}}, 2},
      {"a fall and a rise in one instruction", {{100, true}, {3001, false}, {3002, true}}, 2},
      {"raised again as the handler ends", {{100, true}, {130, false}, {131, true}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Timed::Seen> reference;
    for (const bool skip : {false, true}) {
      SCOPED_TRACE(skip ? "skip on" : "skip off");
      FlatRamBus bus;
      MasterScheduler clock;
      IrqWire irq, nmi;
      RdyWire rdy;
      FlatCpu6502 cpu{bus, clock, 12, irq, nmi, rdy};
      LineSetter nmiSource(nmi);
      Timed timed(clock);
      auto load = [&](std::uint16_t at, std::vector<std::uint8_t> code) {
        for (std::uint8_t b : code) bus.write(at++, b);
      };
      load(0xFFFC, {0x00, 0x02});
      load(0xFFFA, {0x00, 0x04});
      load(0x0200, {0x4C, 0x00, 0x02});  // JMP $0200: a wait loop the skip passes over
      load(0x0400, {0xE6, 0x10, 0x40});  // INC $10; RTI
      cpu.reset(true);
      cpu.setLoopSkip(skip);
      cpu.setInterruptObserver(&timed);
      for (const auto& [at, level] : c.edges) {
        clock.schedule(clock.now() + 12 * at + 5, nmiSource, level ? 1 : 0);
      }
      cpu.runUntil(clock.now() + 12 * 6000, {});
      EXPECT_EQ(timed.seen.size(), c.nmis);
      EXPECT_EQ(bus.read(0x10), c.nmis);
      if (skip) {
        EXPECT_EQ(timed.seen, reference) << "the same NMIs at the same times as stepped";
      } else {
        reference = timed.seen;
      }
    }
  }
}

TEST(CpuBudget, ReciprocalDividesExactly) {
  std::vector<std::uint64_t> divisors;
  for (std::uint64_t d = 1; d <= 1024; ++d) divisors.push_back(d);
  for (std::uint64_t d : {4095u, 65536u, 1000003u, 0xFFFFFFFFu}) divisors.push_back(d);
  for (std::uint64_t d : divisors) {
    const std::uint64_t m = cpu6502::reciprocalOf(d);
    std::vector<std::uint64_t> values = {0, 1, (1u << 30) - 1, (1u << 30) - 2};
    // Around every multiple of d near the top of the range and at the start.
    for (std::uint64_t k : {1ull, 2ull, 3ull, ((1ull << 30) - 1) / d}) {
      for (std::int64_t off = -1; off <= 1; ++off) {
        const std::uint64_t v = k * d + static_cast<std::uint64_t>(off);
        if (v < (1u << 30)) values.push_back(v);
      }
    }
    for (std::uint64_t n : values) {
      ASSERT_EQ(cpu6502::divideByReciprocal(n, m), n / d) << n << " / " << d;
    }
  }
}

TEST_F(CpuCore, TakenBranchDelaysAnIrqRaisedInItsOperandCycle) {
  LineSetter irqSource(irq);
  // CLI, NOP, BEQ +0 (taken, same page), NOP, NOP
  load(0x0200, {0x58, 0xEA, 0xF0, 0x00, 0xEA, 0xEA});
  powerOn();
  cpu.setRegisters({0x0200, 0, 0, 0, 0xFD, 0x06, 0});  // Z and I set
  cpu.setInterruptObserver(&recorder);
  cpu.run(1);
  cpu.run(1);
  // BEQ's operand cycle is its second: raise the line within it.
  clock.schedule(clock.now() + 12 + 3, irqSource, 1);
  cpu.run(1);
  EXPECT_TRUE(recorder.interrupts.empty()) << "an IRQ raised in a taken branch's operand cycle "
                                              "is not taken right after the branch";
  cpu.run(1);  // the NOP after the branch runs first
  EXPECT_EQ(recorder.interrupts, (std::vector<Recorder::Interrupt>{{0, 0x0205, 0x0400}}));
}

// A taken branch polls the lines before its third cycle only, unless it crosses a page and
// polls again before its fourth: a line raised in the operand cycle of a same-page branch
// waits for one more instruction.
TEST_F(CpuCore, TakenBranchPollsBeforeItsThirdCycle) {
  struct Case {
    const char* name;
    bool nmi;
    std::uint16_t at;  // the branch; NOPs follow it and its target
    std::uint8_t offset;
    MasterTime raiseAt;  // master clocks after the branch starts
    bool takenAfterBranch;
  };
  const Case cases[] = {
      {"IRQ in the operand cycle, same page", false, 0x0500, 0x02, 12 + 3, false},
      {"NMI in the operand cycle, same page", true, 0x0500, 0x02, 12 + 3, false},
      {"IRQ in the opcode cycle, same page", false, 0x0500, 0x02, 3, true},
      {"NMI in the opcode cycle, same page", true, 0x0500, 0x02, 3, true},
      {"IRQ in the operand cycle, page crossed", false, 0x05FC, 0x10, 12 + 3, true},
      {"NMI in the operand cycle, page crossed", true, 0x05FC, 0x10, 12 + 3, true},
      {"IRQ in the third cycle, page crossed", false, 0x05FC, 0x10, 2 * 12 + 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::uint32_t a = 0x0500; a < 0x0700; ++a) ram.bytes[a] = 0xEA;
    load(c.at, {0xF0, c.offset});  // BEQ
    powerOn();
    LineSetter source(c.nmi ? nmi : irq);
    cpu.setRegisters({c.at, 0, 0, 0, 0xFD, 0x02, 0});  // Z set, I clear
    cpu.setInterruptObserver(&recorder);
    recorder.interrupts.clear();
    clock.schedule(clock.now() + c.raiseAt, source, 1);
    cpu.run(1);
    const auto target = static_cast<std::uint16_t>(c.at + 2 + c.offset);
    const std::int32_t kind =
        c.nmi ? contracts::hardware::kInterruptNmi : contracts::hardware::kInterruptIrq;
    const std::uint16_t handler = c.nmi ? 0x0300 : 0x0400;
    if (c.takenAfterBranch) {
      EXPECT_EQ(recorder.interrupts, (std::vector<Recorder::Interrupt>{{kind, target, handler}}));
    } else {
      EXPECT_TRUE(recorder.interrupts.empty());
      cpu.run(1);  // the NOP at the target runs first
      EXPECT_EQ(recorder.interrupts, (std::vector<Recorder::Interrupt>{
                                         {kind, static_cast<std::uint16_t>(target + 1), handler}}));
    }
    source.set(false);
    cpu.setInterruptObserver(nullptr);
  }
}

// SHX/SHY/SHA store the register ANDed with the base's high byte plus one; a DMA holding the
// CPU on the dummy read before the write drops the AND.
TEST_F(CpuCore, UnstableStoresHeldByRdyStoreTheRegisterUnmasked) {
  struct Case {
    const char* name;
    std::uint8_t opcode;
    bool held;
    std::uint8_t expected;
  };
  // A=$F7, X=$FF, Y=$01, base $1200: the store lands on $1201 with H+1 = $13.
  const Case cases[] = {
      {"SHX abs,Y", 0x9E, false, 0x13}, {"SHX abs,Y held", 0x9E, true, 0xFF},
      {"SHY abs,X", 0x9C, false, 0x13}, {"SHY abs,X held", 0x9C, true, 0xFF},
      {"SHA abs,Y", 0x9F, false, 0x13}, {"SHA abs,Y held", 0x9F, true, 0xF7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineSetter rdySource(rdy);
    load(0x0200, {c.opcode, 0x00, 0x12});
    powerOn();
    // SHY indexes by X: give it X=$01 and Y=$FF so both land on $1201.
    const bool byX = c.opcode == 0x9C;
    cpu.setRegisters({0x0200, 0xF7, static_cast<std::uint8_t>(byX ? 0x01 : 0xFF),
                      static_cast<std::uint8_t>(byX ? 0xFF : 0x01), 0xFD, 0x04, 0});
    ram.bytes[0x1201] = 0;
    const MasterTime start = clock.now();
    if (c.held) {
      clock.schedule(start + 3 * 12, rdySource, 1);  // from the end of the operand fetches
      clock.schedule(start + 6 * 12, rdySource, 0);
    }
    cpu.run(1);
    EXPECT_EQ(ram.bytes[0x1201], c.expected);
  }
}

TEST_F(CpuCore, RdyStallsReadsButNotWrites) {
  LineSetter rdySource(rdy);
  // STA $0300, NOP
  load(0x0200, {0x8D, 0x00, 0x03, 0xEA});
  powerOn();
  const MasterTime start = clock.now();
  // Assert RDY exactly at the end of the third cycle (the last read), release 10 cycles later.
  clock.schedule(start + 3 * 12, rdySource, 1);
  clock.schedule(start + 13 * 12, rdySource, 0);
  EXPECT_EQ(cpu.run(1), 4u);
  ASSERT_EQ(ram.log.size(), 4u);
  EXPECT_TRUE(ram.log[3].write);
  EXPECT_EQ(ram.log[3].time, start + 3 * 12 + 6) << "a write never waits for RDY";
  EXPECT_EQ(cpu.run(1), 9u + 2u) << "the next opcode fetch waits until RDY is released";
  EXPECT_EQ(ram.log[4].time, start + 13 * 12 + 6);
}

// With DMA claims, every held cycle no DMA claims repeats the held read (the halt, dummy and
// alignment cycles of a DMC fetch re-read $2007 or $4016); a claimed cycle is the DMA's own.
// Repeats in consecutive cycles are marked so that a joypad port is clocked once per run.
TEST_F(CpuCore, HeldReadsRepeatOnTheCyclesNoDmaClaims) {
  struct Case {
    const char* name;
    bool claims;
    int claimedCycle;             // of the four held cycles, -1 for none
    std::vector<bool> repeating;  // per read of $0300, in order
  };
  const Case cases[] = {
      {"a sample fetch's four cycles", true, 3, {false, true, true, false}},
      {"a claim in the middle splits the run", true, 1, {false, false, true, false}},
      {"no claims: held cycles idle", false, -1, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineSetter rdySource(rdy);
    DmaBusClaims claims;
    load(0x0200, {0xAD, 0x00, 0x03, 0xEA});  // LDA $0300
    powerOn();
    cpu.setDmaClaims(c.claims ? &claims : nullptr);
    const MasterTime start = clock.now();
    // Held from the operand read ($0300, the fourth cycle) for four cycles.
    clock.schedule(start + 3 * 12, rdySource, 1);
    clock.schedule(start + 7 * 12, rdySource, 0);
    if (c.claimedCycle >= 0) {
      const MasterTime from = start + (3 + c.claimedCycle) * 12;
      claims.claim(DmaBusClaims::kSample, from, from + 12);
    }
    std::vector<bool> repeating;
    class Watch final : public contracts::hardware::AccessProbe {
     public:
      Watch(DmaBusClaims& claims, std::vector<bool>& out) : claims_(claims), out_(out) {}
      void onAccess(std::int32_t kind, std::uint16_t address, std::uint8_t) override {
        if (kind == contracts::hardware::kAccessRead && address == 0x0300) {
          out_.push_back(claims_.repeating());
        }
      }

     private:
      DmaBusClaims& claims_;
      std::vector<bool>& out_;
    } watch(claims, repeating);
    bus.setProbe(&watch);
    ram.bytes[0x0300] = 0x42;
    EXPECT_EQ(cpu.run(1), 4u + 4u);
    EXPECT_EQ(cpu.registers().a, 0x42);
    EXPECT_EQ(repeating, c.repeating);
    EXPECT_FALSE(claims.holding()) << "the hold ends with the stall";
    bus.setProbe(nullptr);
    cpu.setDmaClaims(nullptr);
  }
}

TEST_F(CpuCore, RdyHeldAMillionCyclesIsToleratedOneMoreFails) {
  LineSetter rdySource(rdy);
  load(0x0200, {0xEA, 0xEA});
  powerOn();
  rdySource.set(true);
  clock.schedule(clock.now() + 1'000'000LL * 12, rdySource, 0);
  EXPECT_EQ(cpu.run(1), 1'000'002u);

  rdySource.set(true);
  clock.schedule(clock.now() + 1'000'001LL * 12, rdySource, 0);
  try {
    cpu.run(1);
    FAIL() << "a stall of 1,000,001 cycles did not fail";
  } catch (const shared::CoreError& e) {
    EXPECT_EQ(e.code(), "hardware.cpuStalled");
    EXPECT_STREQ(e.what(), "RDY 线长时间有效，暂停方没有释放");
  }
}

TEST_F(CpuCore, JamHaltsUntilResetWhileTimeGoesOn) {
  load(0x0200, {0x02, 0xEA});
  powerOn();
  EXPECT_EQ(cpu.run(1), 1u);
  EXPECT_TRUE(cpu.halted());
  const std::size_t accesses = ram.log.size();
  const MasterTime before = clock.now();
  EXPECT_EQ(cpu.run(10), 10u);
  EXPECT_EQ(clock.now(), before + 10 * 12);
  EXPECT_EQ(ram.log.size(), accesses) << "a halted core makes no bus access";
  cpu.reset(false);
  EXPECT_FALSE(cpu.halted());
}

TEST_F(CpuCore, CallObserverSeesJsrRtsAndRti) {
  // $0200 JSR $0210; $0203 RTI-target; $0210 RTS
  load(0x0200, {0x20, 0x10, 0x02});
  load(0x0210, {0x60});
  powerOn();
  cpu.setCallObserver(&recorder);
  EXPECT_EQ(cpu.run(1), 6u);
  EXPECT_EQ(cpu.run(1), 6u);
  EXPECT_EQ(cpu.registers().pc, 0x0203);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0], (std::pair<std::uint16_t, std::uint16_t>{0x0200, 0x0210}));
  EXPECT_EQ(recorder.returns, (std::vector<std::int32_t>{0}));
  // RTI pulls P with bits 5 and 4 dropped.
  load(0x0203, {0x40});
  load(0x01FB, {0x00, 0xFF, 0x34, 0x12});
  cpu.setRegisters({0x0203, 0, 0, 0, 0xFB, 0, 0});
  cpu.run(1);
  EXPECT_EQ(cpu.registers().pc, 0x1234);
  EXPECT_EQ(cpu.registers().p, 0xEF);
  EXPECT_EQ(recorder.returns.back(), 1);
}

TEST_F(CpuCore, SavedStateRestoresRegistersAndSampling) {
  load(0x0200, {0x02});
  powerOn();
  cpu.run(1);  // halted
  cpu.setRegisters({0xBEEF, 1, 2, 3, 0x44, 0xC3, 0});
  cpu.setSampling({true, true, false, true, false});
  contracts::hardware::StateBytes bytes;
  cpu.saveState(bytes);
  Cpu6502 other(bus, clock, 12, irq, nmi, rdy);
  contracts::hardware::StateReader in(bytes);
  other.loadState(in);
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(other.registers(), cpu.registers());
  EXPECT_EQ(other.sampling(), cpu.sampling());
  EXPECT_TRUE(other.halted());
}

}  // namespace
}  // namespace velbra::logic::hardware
