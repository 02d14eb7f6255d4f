#pragma once
// The 6502 core: NMOS 6502, the FC's 2A03 (decimal mode wired off) and the 65C02.
//
// Cycle-stepped at the bus level: every read and write the chip makes, dummy accesses
// included, is one bus access and one CPU cycle; each access advances the master clock by half
// a cycle before and the other half after. Interrupt lines are sampled at the end of every
// cycle and RDY stalls read cycles.
//
// Cycles on memory the bus reads straight, with no event due before they end, only count:
// the master clock is brought up to them (synced) before anything outside the core can look
// at it, that is before a device access, an event, an observer or a hook, and on leaving
// run, step and runUntil.
//
// Where things live:
//   decode_tables.hpp  the NMOS and 65C02 decode tables
//   alu.hpp            arithmetic and flags, decimal mode of both families
//   instructions.hpp   addressing sequences and instruction classes, one handler per opcode
//   cpu6502_impl.hpp   bus cycle, RDY, interrupt and reset sequences, run loop, state
//   cpu6502.cpp        the instantiation on the mapped bus (flat_ram_bus.cpp: on plain RAM)
//
// Fast paths, each with its reference and the tests that prove them equal:
//   - A cycle on memory the bus reads straight within the budget only counts (read/write's
//     first branch); reference: the synced access (readSlow/writeSlow). Proof: the functional
//     tests, nestest's trace and the single-step tables (programs_test.cpp, singlestep_test.cpp)
//     run on the flat bus, whose accesses take either path. A read within the budget that the
//     bus does not read straight skips that look in the synced access (readSlow<false>)
//     unless the alarm rang in between; reference: looking again. Proof: the same tests.
//   - Lines are sampled only while one of them, or a flag, is up (endCycle); an IRQ the I flag
//     masks counts as low, CLI, PLP and RTI copy the lines again; an NMI line still held at
//     the level last sampled (its edge taken) counts as low too. Reference: sampling every
//     cycle (NESdev wiki, "CPU interrupts": the lines are polled at the end of each cycle, the
//     I flag masking IRQ; "NMI": the edge detector latches a rise, the level is held until the
//     vertical blank ends or $2002 is read). Proof: the CpuCore interrupt cases,
//     CpuMaskedIrq.ClearingIOnPlainMemoryTakesTheHeldLine and CpuHeldNmi (cpu_core_test.cpp),
//     the fc_golden tables.
//   - runUntil's loop tests a halt, a stop predicate and a cycle-length source in one flag
//     (unusual_, noteUnusual wherever one changes) and without any of them runs the
//     instruction with no further look; reference: stepInstruction and the predicate asked
//     before every instruction. Proof:
//     CpuCoreRunUntil.AHaltPredicateOrSourceMidRunCountsFromTheNextInstruction (each set
//     mid-run), the functional tests, the fc_golden tables.
//   - The inline budget's cycle count is the room times the period's reciprocal (cyclesIn);
//     reference: the division. Proof: CpuBudget.ReciprocalDividesExactly (cpu_core_test.cpp).
//   - A backward jump notes the loop's state only while repeated iterations may be passed over
//     (noteBackwardJump, skipping_) and after an iteration with no effect; reference: noting it
//     always. Proof: the functional tests and the fc_golden tables (with the skip; without it,
//     the CpuCoreRunUntil cases that run each path with the skip on and off).
//   - A backward jump to the same registers with no write and no access off the direct pages
//     since passes over the repeats of that iteration (skipRepeatedLoop, off by setLoopSkip);
//     reference: running them. Proof: the fc_golden tables (every test ROM waits in such loops).
//   - With the skip off, a JMP to itself on plain memory runs its next iterations in one loop
//     of their reads (stepSelfJumps) while the lines are quiet, the reads within the budget
//     and the run's checks not due; reference: each iteration through the instruction loop.
//     Proof: CpuCoreRunUntil.RepeatedIterationsPassedOverEndWhereSteppingEnds (the stepped
//     path against the instruction loop, the run limit swept over an iteration).
//   - With the skip on, a counting loop, DEX, DEY, INX or INY and a BNE, BPL or BMI back onto
//     it in one page of plain memory, passes its taken iterations at once from a taken branch
//     (passCountingLoop, countingLoopIterations): each is 5 cycles, the register stepped, the flags
//     its value's, up to the budget and the run limit; the last iterations run. Reference: the
//     instruction loop. Proof: CpuCoreRunUntil.CountingLoopsMatchTheInstructionLoop
//     (cpu_core_test.cpp), the fc_golden tables.
//   - An interrupt sequence whose cycles all run inline (interruptInline) sets the sampling
//     flags it ends with at once: the NMI latch the status push finds, then all low with I
//     set; its cycles only count. Reference: sampling each cycle of the sequence. Proof:
//     CpuInterruptSequence.InlineMatchesTheSampledCycles (cpu_core_test.cpp), the fc_golden
//     tables (the interrupt timing cartridges).
//   - Held cycles repeating a read of plain memory, and the sprite copy's own held cycles, pass
//     at once up to the next event or claim (holdWhileRdy); reference: the held loop cycle by
//     cycle. Proof: DmaBus and OamDma (dma_bus_tests.cpp), the fc_golden tables.
//   - A poll loop, a device read (LDA, LDX, LDY or BIT absolute) and a conditional branch back
//     onto it in one page, runs iteration by iteration in runPolls: the plain fetches counted
//     at once against bytes checked to still be the loop's, the read through read(), the
//     instruction ends as runMarked makes them; it leaves at the first instruction that
//     differs. Reference: the instruction loop (runMarked with an every-instruction hook).
//     Proof: CpuCoreRunUntil.PollLoopsMatchTheInstructionLoop (cpu_core_test.cpp), the
//     fc_golden tables ($2002 polls in the vertical-blank and NMI timing cartridges).
//   - Within that loop, the iterations whose read the device promised to answer as the last
//     one did, with no effect the next read does not make again (BusDevice::repeatReadsUntil:
//     the picture unit's $2002 in its steady span, the sound unit's $4015 within its quiet
//     horizon), are counted whole, all but the last read unmade (passRepeatedPolls), up to the
//     promise, the scheduler's deadline, the budget and the run limit. Reference: each
//     iteration run. Proof: CpuCoreRunUntil.PromisedPollReadsPassUpToEveryBound (a promising
//     port, each bound swept a cycle at a time), the devices' promises against each read made
//     (PpuStatusRead.RepeatedReadsKeepTheirPromise in ppu_run_tests.cpp,
//     SoundUnitJumps.StatusPolledAsSteppedEveryCycle), the fc_golden tables (the programs'
//     $2002 polls).
//   - A device read its device marks quiet (BusValue::quiet), with no alarm rung before it and
//     so no event in its cycle, keeps the lines' copy and the budget as they stand; a run whose
//     hook lets quiet reads pass (RunHook::quietReadsPass) calls it only after instructions
//     with other outside code. Reference: the same read not quiet (the lines copied, the
//     budget opened again, the hook called). Proof:
//     CpuCoreRunUntil.QuietReadsPassTheHookAndRunAsTheLoudOnes (an event, the alarm and an IRQ
//     swept over the reads' cycles; a probe), the devices' quiet reads against what they move
//     (PpuStatusRead.QuietReadsMoveNothingOutsideTheUnit,
//     SoundUnitJumps.StatusPolledAsSteppedEveryCycle), the fc_golden tables.
//   - A device write its device marks quiet (MappedBus::markWriteQuiet: the sound unit's
//     sample register written again with what it holds), with no alarm rung, no armed read
//     handed back and no event due in its cycle, and a write the bus makes straight past the
//     budget with none of those, pass that hook as the quiet reads do; the lines are copied and
//     the budget opened as after any write. Reference: the write not quiet (the hook called).
//     Proof: the same CpuCoreRunUntil case (a quiet write in the loop, swept alike), the fc_golden
//     tables, board_carts.
//
// The core is a template on the bus type so that the per-cycle path calls a final bus
// directly; `Cpu6502` is the one the machines use.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "contracts/hardware/cpu.hpp"
#include "contracts/hardware/state_stream.hpp"
#include "logic/hardware/cpu6502/decode_tables.hpp"
#include "logic/hardware/cpu6502/flat_ram_bus.hpp"
#include "logic/hardware/kernel/mapped_bus.hpp"
#include "logic/hardware/kernel/dma_bus_claims.hpp"
#include "logic/hardware/kernel/master_scheduler.hpp"
#include "logic/hardware/kernel/signal_lines.hpp"

namespace velbra::logic::hardware {

using contracts::hardware::CpuRegisters;

namespace cpu6502 {
// n / d for n < 2^30 and 0 < d < 2^33 by a multiply: with m = floor(2^63 / d) + 1, n * m / 2^63
// exceeds n / d by less than 2^-33, less than the 1/d that a quotient's fraction stays below
// the next integer, so the floor is the same.
constexpr std::uint64_t reciprocalOf(std::uint64_t d) {
  return (std::uint64_t{1} << 63) / d + 1;
}
constexpr std::uint64_t divideByReciprocal(std::uint64_t n, std::uint64_t m) {
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(n) * m) >> 63);
}
}  // namespace cpu6502

// The five interrupt-sampling flags, as the machine saves them.
struct CpuSampling {
  bool nmiLevel = false;
  bool nmiLatch = false;
  bool nmiLatchPrev = false;
  bool irqPending = false;
  bool irqPendingPrev = false;
  bool operator==(const CpuSampling&) const = default;
};

template <class BusT>
class BasicCpu6502 final : public contracts::hardware::Cpu {
 public:
  static constexpr std::uint8_t kFlagC = 0x01;
  static constexpr std::uint8_t kFlagZ = 0x02;
  static constexpr std::uint8_t kFlagI = 0x04;
  static constexpr std::uint8_t kFlagD = 0x08;
  static constexpr std::uint8_t kFlagB = 0x10;
  static constexpr std::uint8_t kFlagU = 0x20;
  static constexpr std::uint8_t kFlagV = 0x40;
  static constexpr std::uint8_t kFlagN = 0x80;

  // A read that RDY holds longer than this fails the run.
  static constexpr std::uint32_t kMaxStallCycles = 1'000'000;

  // `period`: master clocks per CPU cycle, > 0 ("hardware.invalidArgument" otherwise).
  BasicCpu6502(BusT& bus, MasterScheduler& clock, std::int64_t period, IrqWire& irqLine,
               IrqWire& nmiLine, RdyWire& rdyLine);

  void reset(bool hard) override;
  std::uint32_t run(std::uint32_t cycles) override;
  // What run(1) does, without its count: one instruction, or an idle cycle while halted.
  void step();

  // What a caller of runUntil does between instructions: `afterInstruction` is called (with
  // the clock synced) after each instruction in which code outside the core ran (a device
  // access, an event, a stall; not an interrupt or call observer, which only watches), or
  // after every one with `everyInstruction`; it may change the run limit, and returns true to
  // stop. A poll loop's read that a device promised to repeat (BusDevice::repeatReadsUntil) and
  // that runPolls passes over runs no such code: the hook is next called after the read that
  // ends the run of them.
  // With `quietReadsPass`, nor after one whose only such code was reads or writes their devices
  // marked quiet (BusValue::quiet, CpuBus16::markWriteQuiet: they changed nothing but the
  // device's own registers), for a hook that looks only at what those cannot move; a write
  // the bus made straight past the budget, with nothing rung, passes too.
  struct RunHook {
    bool (*afterInstruction)(void* context) = nullptr;
    void* context = nullptr;
    bool everyInstruction = false;
    bool quietReadsPass = false;
  };
  // Whole instructions, the first one always, until the clock has reached the run limit
  // (`limit`, or what setRunLimit makes it meanwhile), the hook stops or the stop predicate
  // holds.
  void runUntil(contracts::hardware::MasterTime limit, const RunHook& hook);
  void setRunLimit(contracts::hardware::MasterTime limit) {
    if (limit == runLimit_) return;  // the aim still holds: the time follows the cycles
    runLimit_ = limit;
    aimLimit();
  }
  // Where the instruction run by step or runUntil began (its interrupt sequence included).
  // Taken at each start: a device asks for it inside its access, when the clock stands within
  // the cycle and the cycle count alone would not place it.
  contracts::hardware::MasterTime instructionStart() const { return instructionStart_; }
  bool hasStopPredicate() const { return static_cast<bool>(stopPredicate_); }
  CpuRegisters registers() const override;
  void setRegisters(const CpuRegisters& registers) override;

  // Settings of the owning machine.
  bool decimalMode() const { return decimalMode_; }
  void setDecimalMode(bool on) { decimalMode_ = on; }
  bool cmos() const { return cmos_; }
  // 65C02 behaviour together with its decode table; false restores the NMOS table.
  void setCmos(bool on);
  const cpu6502::DecodeTable& decodeTable() const { return *decodeTable_; }
  std::int64_t period() const { return period_; }

  // Hooks; null or empty removes them. The cycle-length source is asked at every cycle.
  void setCycleLength(contracts::hardware::CycleLengthSource* source) {
    cycleLength_ = source;
    noteUnusual();
  }
  void setStopPredicate(std::function<bool()> predicate) {
    stopPredicate_ = std::move(predicate);
    noteUnusual();
  }
  void setInterruptObserver(contracts::hardware::InterruptObserver* observer) {
    interruptObserver_ = observer;
  }
  void setCallObserver(contracts::hardware::CallObserver* observer) { callObserver_ = observer; }
  // With the 2A03's DMA claims, a read held by RDY is repeated on every held cycle no DMA
  // takes (the halt, dummy and alignment cycles), as the chip does; without, held cycles idle.
  // The held loop also makes a sample fetch's read armed in the claims (see
  // DmaBusClaims::armRead).
  void setDmaClaims(DmaBusClaims* claims) { dmaClaims_ = claims; }

  // The taken branches in a row of a counting loop (the step `step`, +1 or -1, and the branch's
  // opcode: BNE, BPL or BMI) from the register's value `value` before its next step.
  static constexpr std::uint32_t countingLoopIterations(std::uint8_t value, int step,
                                                        std::uint8_t branch) {
    const std::uint32_t v = value;
    switch (branch) {
      case 0xD0:  // BNE: until it reaches 0
        return step < 0 ? (v + 255) & 0xFF : 255 - v;
      case 0x10:  // BPL: while bit 7 stays clear
        if (step < 0) return v <= 0x80 ? v : 0;
        return v < 0x80 ? 0x7F - v : v == 0xFF ? 0x80 : 0;
      case 0x30:  // BMI: while bit 7 stays set
        if (step < 0) return v == 0 ? 0x80 : v > 0x80 ? v - 0x80 : 0;
        return v >= 0x7F && v < 0xFF ? 0xFF - v : 0;
      default:
        return 0;
    }
  }

  bool halted() const { return halted_; }
  // Off: runs step every iteration of a repeated loop too (see LoopMark); for measurements.
  void setLoopSkip(bool on) { loopSkip_ = on; }
  void setHalted(bool halted) {
    halted_ = halted;
    noteUnusual();
  }
  std::uint64_t cycles() const { return cycles_; }
  void setCycles(std::uint64_t cycles) { setCycleCount(cycles); }
  CpuSampling sampling() const;
  void setSampling(const CpuSampling& sampling);

  // "CPU_" section: pc, a, x, y, sp, p, cycles, halted and the sampling flags.
  void saveState(contracts::hardware::StateBytes& out) const;
  void loadState(contracts::hardware::StateReader& in);

  BusT& bus() { return bus_; }

 private:
  using Handler = void (*)(BasicCpu6502&);
  // How an indexed address treats its dummy read.
  enum class Access : std::uint8_t { kRead, kStore, kModify };

  // One handler per opcode, built from the decode tables at compile time; each handler is
  // its whole instruction, the sequence and the bus cycles inlined into it.
  template <cpu6502::Operation Op, cpu6502::AddressingMode Mode>
  [[gnu::always_inline]] void execute();
  template <cpu6502::Operation Op, cpu6502::AddressingMode Mode>
  static void handler(BasicCpu6502& cpu) {
    cpu.template execute<Op, Mode>();
  }
  template <bool Cmos, std::size_t... I>
  static constexpr std::array<Handler, 256> makeHandlers(std::index_sequence<I...>);
  static const Handler* handlerTable(bool cmos);

  // Addressing sequences and operations.
  template <cpu6502::AddressingMode Mode>
  [[gnu::always_inline]] std::uint16_t effectiveAddress(Access access);
  [[gnu::always_inline]] std::uint16_t indexed(std::uint16_t base, std::uint8_t index,
                                               bool alwaysDummy);
  [[gnu::always_inline]] std::uint16_t fetchWord();
  template <cpu6502::Operation Op>
  [[gnu::always_inline]] void readOperation(std::uint8_t m);
  template <cpu6502::Operation Op>
  [[gnu::always_inline]] std::uint8_t modifyOperation(std::uint8_t m);
  template <cpu6502::Operation Op>
  [[gnu::always_inline]] void impliedOperation();
  template <cpu6502::Operation Op, cpu6502::AddressingMode Mode>
  void unstableStore();
  [[gnu::always_inline]] void branch(bool taken);
  // `threeBack`: a branch 3 bytes back, as a counting loop's (false for the other jumps).
  [[gnu::always_inline]] void noteBackwardJump(bool threeBack = false);
  void skipRepeatedLoop();
  // The further iterations of a JMP to itself that runMarked would run with nothing between
  // them (stepSelfJumps_), each one's three reads made and counted.
  void stepSelfJumps();
  // At a taken branch 3 bytes back (see the fast paths above), with the repeated-loop skip on
  // and after an iteration with no effect, as a counting loop's is.
  [[gnu::noinline]] void passCountingLoop();
  // A device read by an absolute LDA, LDX, LDY or BIT just before a branch 5 bytes back onto
  // it: a poll loop (see runPolls), run from the read once the branch has gone back.
  [[gnu::noinline]] void notePollLoop(std::uint16_t address);
  // The iterations of a noted poll loop from its read, for runMarked; true to stop the run.
  [[gnu::noinline]] bool runPolls(bool (*after)(void*), void* context);
  // At the poll loop's read, its checks passed: the whole iterations the device's promise
  // (`until`, BusDevice::repeatReadsUntil) lets pass at once, leaving this one's read, which
  // runs next, within the promise.
  void passRepeatedPolls(contracts::hardware::MasterTime until);
  void adc(std::uint8_t m);
  void sbc(std::uint8_t m);
  [[gnu::always_inline]] void compare(std::uint8_t reg, std::uint8_t m);

  // The bus cycle: inline while the budget lasts and the bus reads or writes memory
  // straight, out of line (synced, with the scheduler's checks) otherwise.
  [[gnu::always_inline]] std::uint8_t read(std::uint16_t address);
  [[gnu::always_inline]] void write(std::uint16_t address, std::uint8_t value);
  // MaybeDirect false: the bus has just said the address is not read straight (read()'s check
  // within the budget), which stands unless the alarm rings first.
  template <bool MaybeDirect = true>
  [[gnu::noinline]] std::uint8_t readSlow(std::uint16_t address);
  [[gnu::noinline]] std::uint8_t heldRead(std::uint16_t address);
  // The read that just ended was held by RDY (a DMA took the bus before it).
  bool lastReadHeld() const { return heldReadEnd_ == cycles_; }
  // The read part of readSlow, with the clock synced and RDY high.
  // `quiet`, in: no code outside the core ran since the lines were copied and the budget
  // opened (the quiet path may keep both); out: the device marked the read quiet, and that
  // path was taken.
  // `direct` false: the address is known not to be read straight.
  [[gnu::always_inline]] std::uint8_t syncedRead(std::uint16_t address, bool& quiet,
                                                 bool direct = true);
  [[gnu::noinline]] void writeSlow(std::uint16_t address, std::uint8_t value);
  [[gnu::always_inline]] void finishCycle();
  std::uint8_t readTimed(std::uint16_t address);
  void writeTimed(std::uint16_t address, std::uint8_t value);
  void idleCycle();
  [[gnu::always_inline]] void endCycle();
  // The end of a cycle the clock was synced for: the count and the clock stay in step.
  void endSyncedCycle() {
    endCycle();
    clockCycles_ = cycles_;
  }
  void sampleLines();
  void stall(std::uint16_t address);
  // The held loop, with the hold already marked in the claims.
  void holdWhileRdy(std::uint16_t address);
  // Held cycles that repeat a read of plain memory with no claim and no event in them, or that
  // the sprite copy owns with no event in them, as many in a row as there are (at least one,
  // at most `most`): they only count, and sample the lines, which do not change meanwhile.
  std::uint32_t repeatPlainHeldCycles(std::int64_t length, std::uint32_t most);
  // The claimed cycle of a read armed in the claims: made at its time, ahead of the events
  // due then.
  [[gnu::always_inline]] void makeArmedRead(std::int64_t length);
  [[gnu::always_inline]] bool holdForArmedRead(std::uint16_t address);
  // A read armed in the claims goes back to its unit before the CPU does anything but hold.
  void handBackArmedRead() {
    if (dmaClaims_ != nullptr && dmaClaims_->readArmed()) [[unlikely]] {
      dmaClaims_->handBackRead();
    }
  }
  // With the clock synced at a cycle's start: the scheduler's alarm due by the cycle's access
  // rings now, before the cycle rather than in the middle of a timed one. Only events due
  // in between could see the difference, and none acts on what the alarm's owner does.
  // True when the alarm was due before the cycle (the cycle before passed it inline).
  bool ringAlarmBeforeAccess() {
    const MasterTime at = clock_.alarmAt();
    if (at <= clock_.now() + firstHalf_) [[unlikely]] {
      clock_.ringAlarmEarly();
      return at <= clock_.now();
    }
    return false;
  }
  // The armed read is the only DMA to come, with nothing due before it.
  bool armedReadAlone() const {
    return dmaClaims_->idle(DmaBusClaims::kSprite) && clock_.deadline() > dmaClaims_->armedReadAt();
  }
  // Marks a run of the core in the claims for its length; what the units left to the running
  // CPU (an armed read, the sound unit's alarm) goes back to them at its end.
  class RunMark {
   public:
    explicit RunMark(DmaBusClaims* claims) : claims_(claims) {
      if (claims_ != nullptr) claims_->startCpuRun();
    }
    ~RunMark() {
      if (claims_ != nullptr) claims_->endCpuRun();
    }
    RunMark(const RunMark&) = delete;
    RunMark& operator=(const RunMark&) = delete;

   private:
    DmaBusClaims* claims_;
  };

  // The master time of the cycle count, from the clock's last sync.
  contracts::hardware::MasterTime timeNow() const {
    return clock_.now() + static_cast<std::int64_t>(cycles_ - clockCycles_) * period_;
  }
  void syncClock() {
    clock_.moveWithin(timeNow());
    clockCycles_ = cycles_;
  }
  // With the clock synced: how many cycles may run inline, each of them ending before the
  // scheduler's deadline; none with a cycle-length source or while RDY is low. It may fall
  // short of the room (a long room is cut to 2^30 master clocks): a cycle past it only
  // takes the checked path.
  void openBudget() {
    fastEnd_ = cycles_;
    if (cycleLength_ != nullptr || sampled_.rdyLine) return;
    const contracts::hardware::MasterTime now = clock_.now();
    const contracts::hardware::MasterTime deadline = clock_.inlineDeadline();
    if (deadline <= now + period_) return;
    const auto room = static_cast<std::uint64_t>(
        std::min<contracts::hardware::MasterTime>(deadline - 1 - now, 1 << 30));
    fastEnd_ += cyclesIn(room);
  }
  std::uint64_t cyclesIn(std::uint64_t room) const {
    return cpu6502::divideByReciprocal(room, periodInverse_);
  }
  // With the clock synced: the cycle count from which runUntil compares the time with the
  // run limit (from the next instruction on, with a cycle-length source).
  void aimLimit() {
    const contracts::hardware::MasterTime left = runLimit_ - clock_.now();
    limitCycles_ = cycles_;
    if (cycleLength_ == nullptr && left > 0) {
      limitCycles_ += static_cast<std::uint64_t>(left / period_ + (left % period_ != 0 ? 1 : 0));
    }
    skipEnd_ = limitCycles_ > 0 ? limitCycles_ - 1 : 0;
    aimChecks();
  }
  void setCycleCount(std::uint64_t cycles) {
    cycles_ = clockCycles_ = fastEnd_ = cycles;
    heldReadEnd_ = UINT64_MAX;
  }
  [[gnu::always_inline]] std::uint8_t fetch() { return read(pc_++); }
  std::int64_t cycleLengthNow() const {
    return cycleLength_ != nullptr ? cycleLength_->cycleLength() : period_;
  }

  [[gnu::always_inline]] void push(std::uint8_t value) {
    write(static_cast<std::uint16_t>(0x100 | sp_), value);
    --sp_;
  }
  [[gnu::always_inline]] std::uint8_t pull() {
    ++sp_;
    return read(static_cast<std::uint16_t>(0x100 | sp_));
  }

  // runUntil's loop, apart from the run's mark so that the mark leaves its code alone.
  [[gnu::noinline]] void runMarked(contracts::hardware::MasterTime limit, const RunHook& hook);
  [[gnu::always_inline]] void executeInstruction();
  [[gnu::always_inline]] void stepInstruction();
  void interruptSequence(bool isBrk);
  // The sequence's cycles (6 for BRK, whose opcode fetch was the first) all within the budget
  // on memory the bus reads and writes straight: the code, the stack and the vectors.
  bool interruptInline(bool isBrk) const {
    return cycles_ + (isBrk ? 6 : 7) <= fastEnd_ && bus_.plainPage(pc_) != nullptr &&
           bus_.writablePage(0x0100) != nullptr && bus_.plainPage(0xFFFA) != nullptr;
  }

  void setNZ(std::uint8_t value) {
    p_ = static_cast<std::uint8_t>((p_ & ~(kFlagN | kFlagZ)) | (value & kFlagN) |
                                   (value == 0 ? kFlagZ : 0));
  }
  void setFlag(std::uint8_t flag, bool on) {
    p_ = static_cast<std::uint8_t>(on ? (p_ | flag) : (p_ & ~flag));
  }
  bool decimalActive() const { return decimalMode_ && (p_ & kFlagD) != 0; }

  BusT& bus_;
  MasterScheduler& clock_;
  std::int64_t period_;
  std::int64_t firstHalf_;       // of the fixed period, before the access
  std::uint64_t periodInverse_;  // floor(2^63 / period) + 1, for cyclesIn
  IrqWire& irqLine_;
  IrqWire& nmiLine_;
  RdyWire& rdyLine_;

  std::uint16_t pc_ = 0;
  std::uint8_t a_ = 0;
  std::uint8_t x_ = 0;
  std::uint8_t y_ = 0;
  std::uint8_t sp_ = 0;
  std::uint8_t p_ = 0;  // bits 5 and 4 always clear here
  std::uint64_t cycles_ = 0;
  std::uint64_t fastEnd_ = 0;      // cycles_ below this may run inline
  std::uint64_t clockCycles_ = 0;  // cycles_ at the clock's last sync
  contracts::hardware::MasterTime runLimit_ = 0;
  std::uint64_t limitCycles_ = 0;
  // From this count runUntil looks past the instruction: the run limit's, or 0 while a poll
  // loop is noted, so that the loop's one test an instruction serves both.
  std::uint64_t checkCycles_ = 0;
  void aimChecks() { checkCycles_ = pollNoted_ ? 0 : limitCycles_; }
  // Where the running instruction began (see instructionStart).
  contracts::hardware::MasterTime instructionStart_ = 0;
  void noteInstructionStart() { instructionStart_ = timeNow(); }
  // Code outside the core ran during the instruction: kTouchedQuiet for quiet reads alone,
  // kTouchedLoud (which holds that bit too) for anything else; 0 for none.
  static constexpr std::uint8_t kTouchedQuiet = 1;
  static constexpr std::uint8_t kTouchedLoud = 3;
  std::uint8_t touched_ = 0;
  // From this touch on the running hook is called (kTouchedLoud + 1: no hook).
  std::uint8_t hookCalling_ = kTouchedQuiet;
  std::uint64_t heldReadEnd_ = UINT64_MAX;  // the cycle count at the end of the last held read
  // Writes and accesses off the direct pages, counted: an iteration of a loop with neither
  // leaves memory, the devices and the lines as they were.
  std::uint64_t effects_ = 0;
  // The registers (with the pc) and counts at the last backward jump. A jump back to the
  // same state with no effect since repeats that iteration exactly until something outside
  // the core runs: runUntil, while `skipping_`, passes over such iterations as long as they
  // end before skipEnd_ (the cycle count before the run limit's).
  struct LoopMark {
    std::uint64_t state = UINT64_MAX;
    std::uint64_t cycles = 0;
    std::uint64_t effects = 0;
  };
  LoopMark loopMark_;
  // The poll loop a taken branch noted: a device read (LDA, LDX, LDY or BIT absolute) at `at`
  // and the branch just after it, back to the read.
  struct PollLoop {
    std::uint16_t at = 0;
    std::uint8_t read = 0;  // the read's opcode
    std::uint16_t address = 0;
    std::uint8_t branch = 0;  // the branch's opcode; its offset is -5
  };
  PollLoop poll_;
  bool pollNoted_ = false;
  // Where the last read looked at was no poll loop's: the reads there need not look again (a
  // loop missed after its code changed only runs the slower way).
  std::uint16_t notPollAt_ = 0;
  std::uint64_t skipEnd_ = 0;
  bool skipping_ = false;
  bool loopSkip_ = true;
  // runMarked with the skip off and no hook on every instruction, no stop predicate: a JMP to
  // itself steps its iterations in stepSelfJumps.
  bool stepSelfJumps_ = false;
  bool decimalMode_ = false;
  bool cmos_ = false;
  const cpu6502::DecodeTable* decodeTable_ = &cpu6502::kNmosTable;
  const Handler* handlers_;
  bool halted_ = false;
  // Halted, a stop predicate or a cycle-length source: what the run loop tests before each
  // instruction, in one flag (noteUnusual after any of them changes).
  bool unusual_ = false;
  void noteUnusual() {
    unusual_ = halted_ || static_cast<bool>(stopPredicate_) || cycleLength_ != nullptr;
  }
  contracts::hardware::CycleLengthSource* cycleLength_ = nullptr;
  std::function<bool()> stopPredicate_;
  contracts::hardware::InterruptObserver* interruptObserver_ = nullptr;
  contracts::hardware::CallObserver* callObserver_ = nullptr;
  DmaBusClaims* dmaClaims_ = nullptr;
  // The sampling flags and the lines in one word, so that a cycle with every line and flag
  // low (the usual case) is one test. The lines are copied from the wires by watchLines: a
  // wire changes only while code outside the core runs (a device access, an event, an
  // observer, the caller between runs), so every return from such code refreshes the copy.
  struct alignas(8) Sampled {
    bool nmiLatchPrev = false;  // the two an instruction's end looks at come first
    bool irqPendingPrev = false;
    bool nmiLatch = false;
    bool irqPending = false;
    bool irqOrNmiLine = false;
    bool rdyLine = false;
    bool unused[2] = {false, false};
  };
  static_assert(sizeof(Sampled) == sizeof(std::uint64_t));
  bool samplingQuiet() const { return std::bit_cast<std::uint64_t>(sampled_) == 0; }
  // Quiet but for RDY: sampling the lines leaves every flag as it is.
  bool samplingQuietButRdy() const {
    constexpr std::uint64_t kRdyByte = std::endian::native == std::endian::little
                                           ? 0xFFull << (8 * offsetof(Sampled, rdyLine))
                                           : 0xFFull << (8 * (7 - offsetof(Sampled, rdyLine)));
    return (std::bit_cast<std::uint64_t>(sampled_) & ~kRdyByte) == 0;
  }
  // `count` held cycles with the lines as last copied: they count, and are sampled at most
  // twice, which leaves every flag where more times would.
  void endHeldCycles(std::uint32_t count) {
    if (count == 0) return;
    if (samplingQuietButRdy()) {
      cycles_ += count;
      clockCycles_ = cycles_;
      return;
    }
    endSyncedCycle();
    if (count > 1) {
      cycles_ += count - 2;
      endSyncedCycle();
    }
  }
  // nmiLatchPrev or irqPendingPrev, in one test.
  bool interruptDue() const {
    constexpr std::uint64_t kPrevBytes =
        std::endian::native == std::endian::little ? 0xFFFFu : 0xFFFFull << 48;
    return (std::bit_cast<std::uint64_t>(sampled_) & kPrevBytes) != 0;
  }
  // An IRQ held while the I flag masks it samples as no IRQ at all: it counts as low, so that
  // a line a program leaves held (the frame IRQ never acknowledged) costs nothing a cycle and
  // leaves the repeated-loop skip on. Whatever clears I (CLI, PLP, RTI) copies the lines again.
  // The NMI counts only while it differs from the level last sampled (an edge to latch or a
  // fall to note); sampleLines keeps the flag so as it moves the level.
  void copyLines() {
    sampled_.irqOrNmiLine =
        (irqLine_.asserted() && (p_ & kFlagI) == 0) || nmiLine_.asserted() != nmiLevel_;
    sampled_.rdyLine = rdyLine_.asserted();
  }
  // With the clock synced, as after any code outside the core; it reopens the budget too.
  void watchLines() {
    copyLines();
    openBudget();
  }

  Sampled sampled_;
  // The NMI level last sampled, outside the word: a line held after its edge was taken (the
  // vertical blank's NMI, held until $2002 is read or the blank ends) samples to the same flags
  // every cycle, so the level alone leaves the word quiet; irqOrNmiLine stands up the moment
  // the line differs from it.
  bool nmiLevel_ = false;
  // runPolls leaves the open-bus latch where the plain cycles it counts would.
  static constexpr bool kBusLatch = requires(BusT & b) { b.setLastValue(b.lastValue()); };
  // A bus whose devices may promise repeated reads (runPolls passes over them).
  static constexpr bool kRepeatReads = requires(const BusT& b) { b.repeatReadsUntil(0); };
  // A bus whose devices may mark reads, and writes, quiet.
  static constexpr bool kQuietReads = requires(const BusT& b) { b.lastReadQuiet(); };
  static constexpr bool kQuietWrites = requires(const BusT& b) { b.lastWriteQuiet(); };
};

// The machines' core, on the mapped CPU bus.
using Cpu6502 = BasicCpu6502<CpuBus16>;
// On 64 KB of plain RAM: single-step checks, test programs, measurements.
using FlatCpu6502 = BasicCpu6502<FlatRamBus>;

extern template class BasicCpu6502<CpuBus16>;
extern template class BasicCpu6502<FlatRamBus>;

}  // namespace velbra::logic::hardware
