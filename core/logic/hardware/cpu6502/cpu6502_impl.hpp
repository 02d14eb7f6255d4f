#pragma once
// The bus cycle, RDY, interrupt and reset sequences, the run loop and the saved state of the
// 6502 core. Included only by the files that instantiate the core.

#include "logic/hardware/cpu6502/cpu6502.hpp"
#include "logic/hardware/cpu6502/instructions.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::hardware {

template <class BusT>
BasicCpu6502<BusT>::BasicCpu6502(BusT& bus, MasterScheduler& clock, std::int64_t period,
                                 IrqWire& irqLine, IrqWire& nmiLine, RdyWire& rdyLine)
    : bus_(bus),
      clock_(clock),
      period_(period),
      firstHalf_(period / 2),
      periodInverse_(period > 0 ? cpu6502::reciprocalOf(static_cast<std::uint32_t>(period)) : 0),
      irqLine_(irqLine),
      nmiLine_(nmiLine),
      rdyLine_(rdyLine),
      handlers_(handlerTable(false)) {
  if (period <= 0) {
    throw shared::CoreError("hardware.invalidArgument", "CPU 周期的主时钟周期数必须大于 0");
  }
}

template <class BusT>
const typename BasicCpu6502<BusT>::Handler* BasicCpu6502<BusT>::handlerTable(bool cmos) {
  static constexpr std::array<Handler, 256> kNmos =
      makeHandlers<false>(std::make_index_sequence<256>{});
  static constexpr std::array<Handler, 256> kCmos =
      makeHandlers<true>(std::make_index_sequence<256>{});
  return cmos ? kCmos.data() : kNmos.data();
}

template <class BusT>
template <bool Cmos, std::size_t... I>
constexpr std::array<typename BasicCpu6502<BusT>::Handler, 256> BasicCpu6502<BusT>::makeHandlers(
    std::index_sequence<I...>) {
  constexpr const cpu6502::DecodeTable& table = Cmos ? cpu6502::kCmosTable : cpu6502::kNmosTable;
  return {{&BasicCpu6502::template handler<table[I].operation, table[I].mode>...}};
}

template <class BusT>
void BasicCpu6502<BusT>::setCmos(bool on) {
  cmos_ = on;
  decodeTable_ = on ? &cpu6502::kCmosTable : &cpu6502::kNmosTable;
  handlers_ = handlerTable(on);
}

// ---- The bus cycle ----

template <class BusT>
inline void BasicCpu6502<BusT>::endCycle() {
  ++cycles_;
  if (!samplingQuiet()) [[unlikely]] {
    sampleLines();
  }
}

template <class BusT>
void BasicCpu6502<BusT>::sampleLines() {
  sampled_.nmiLatchPrev = sampled_.nmiLatch;
  sampled_.irqPendingPrev = sampled_.irqPending;
  const bool level = nmiLine_.asserted();
  if (level && !nmiLevel_) sampled_.nmiLatch = true;
  nmiLevel_ = level;
  sampled_.irqPending = irqLine_.asserted() && (p_ & kFlagI) == 0;
  // The level now follows the line: only the IRQ still counts (see copyLines).
  sampled_.irqOrNmiLine = sampled_.irqPending;
}

// Within the budget (fixed period, RDY high, no event due before the cycle ends) a cycle on
// memory the bus reads straight has no side effect and no use for the time: it only counts.
// Everything else syncs the clock first: a device access happens half-way through the cycle
// and is followed by a second deadline check in case it queued an event (a register write
// can); past the budget the scheduler's own checks run.
template <class BusT>
inline std::uint8_t BasicCpu6502<BusT>::read(std::uint16_t address) {
  std::uint8_t value;
  if (cycles_ < fastEnd_) [[likely]] {
    if (bus_.readDirect(address, value)) [[likely]] {
      endCycle();
      return value;
    }
    return readSlow<false>(address);
  }
  return readSlow(address);
}

template <class BusT>
inline void BasicCpu6502<BusT>::write(std::uint16_t address, std::uint8_t value) {
  ++effects_;
  if (cycles_ < fastEnd_ && bus_.writeDirect(address, value)) [[likely]] {
    endCycle();
    return;
  }
  writeSlow(address, value);
}

template <class BusT>
template <bool MaybeDirect>
std::uint8_t BasicCpu6502<BusT>::readSlow(std::uint16_t address) {
  syncClock();
  ++effects_;
  // The alarm rung here (see ringAlarmBeforeAccess) is code outside the core: the read is not
  // quiet then.
  bool quiet = true;
  const MasterTime alarm = clock_.alarmAt();
  if (alarm <= clock_.now() + firstHalf_) [[unlikely]] {
    clock_.ringAlarmEarly();
    quiet = false;
    // An alarm the cycle before passed as plain memory brings RDY down for this one.
    if (alarm <= clock_.now()) sampled_.rdyLine = rdyLine_.asserted();
  }
  if (sampled_.rdyLine) [[unlikely]] {
    touched_ = kTouchedLoud;
    return heldRead(address);
  }
  // An alarm's listener may have changed the pages: they are looked at again then.
  const std::uint8_t value = syncedRead(address, quiet, MaybeDirect || !quiet);
  touched_ |= quiet ? kTouchedQuiet : kTouchedLoud;
  return value;
}

// The read RDY held, once released. A DMA in the hold drove the 2A03's pins, not the core's
// inner bus; this read joins the two again.
template <class BusT>
std::uint8_t BasicCpu6502<BusT>::heldRead(std::uint16_t address) {
  const std::uint64_t start = cycles_;
  if (dmaClaims_ == nullptr || !dmaClaims_->readArmed() || !holdForArmedRead(address)) {
    stall(address);
  }
  // The hold is decided here (an alarm rung at this cycle's start may have brought RDY
  // down): the read's own cycle, which ends at the count below, is marked as held.
  if (cycles_ != start) heldReadEnd_ = cycles_ + 1;
  bool quiet = false;  // a held read is never quiet: the hold ran the DMA
  const std::uint8_t value = syncedRead(address, quiet);
  if (dmaClaims_ != nullptr) dmaClaims_->releaseInnerBus();
  return value;
}

template <class BusT>
inline std::uint8_t BasicCpu6502<BusT>::syncedRead(std::uint16_t address, bool& quiet,
                                                   bool direct) {
  const bool mayBeQuiet = quiet;
  quiet = false;
  std::uint8_t value;
  const MasterTime start = clock_.now();
  if (cycleLength_ == nullptr && start + period_ < clock_.deadline()) [[likely]] {
    if (direct && bus_.readDirect(address, value)) {
      clock_.moveWithin(start + period_);
    } else {
      clock_.moveWithin(start + firstHalf_);
      value = bus_.readDevice(address);
      if constexpr (kQuietReads) {
        if (mayBeQuiet && bus_.lastReadQuiet()) {
          // It queued nothing and moved no line: the cycle ends before the deadline with no
          // event in it, and the lines' copy and the budget (the same deadline) stand.
          quiet = true;
          clock_.moveWithin(start + period_);
          endSyncedCycle();
          if (cycles_ >= fastEnd_) openBudget();
          return value;
        }
      }
      finishCycle();
    }
  } else {
    value = readTimed(address);
  }
  copyLines();
  endSyncedCycle();
  openBudget();
  return value;
}

template <class BusT>
void BasicCpu6502<BusT>::writeSlow(std::uint16_t address, std::uint8_t value) {
  syncClock();
  // Quiet (see syncedRead): no code outside the core ran but the device's write, which its
  // device marked quiet, or none at all; nothing rang, was handed back or became due.
  bool quiet = true;
  // A write is not held: a read armed for this cycle goes back to its unit, which puts it
  // off as its halt has not taken.
  if (dmaClaims_ != nullptr && dmaClaims_->readArmed() &&
      dmaClaims_->armedReadAt() < clock_.now() + cycleLengthNow()) [[unlikely]] {
    dmaClaims_->handBackRead();
    quiet = false;
  }
  if (clock_.alarmAt() <= clock_.now() + firstHalf_) [[unlikely]] {
    ringAlarmBeforeAccess();
    quiet = false;
  }
  const MasterTime start = clock_.now();
  if (cycleLength_ == nullptr && start + period_ < clock_.deadline()) [[likely]] {
    if (bus_.writeDirect(address, value)) {
      clock_.moveWithin(start + period_);
    } else {
      clock_.moveWithin(start + firstHalf_);
      bus_.writeDevice(address, value);
      if constexpr (kQuietWrites) {
        // The write queued nothing: the cycle ends before the deadline with no event in it.
        quiet = quiet && bus_.lastWriteQuiet() && start + period_ < clock_.deadline();
      } else {
        quiet = false;
      }
      finishCycle();
    }
  } else {
    quiet = false;
    writeTimed(address, value);
  }
  touched_ |= quiet ? kTouchedQuiet : kTouchedLoud;
  copyLines();
  endSyncedCycle();
  openBudget();
}

template <class BusT>
inline void BasicCpu6502<BusT>::finishCycle() {
  const MasterTime end = clock_.now() + (period_ - firstHalf_);
  if (end < clock_.deadline()) [[likely]] {
    clock_.moveWithin(end);
  } else {
    clock_.advance(period_ - firstHalf_);
  }
}

template <class BusT>
std::uint8_t BasicCpu6502<BusT>::readTimed(std::uint16_t address) {
  const std::int64_t length = cycleLengthNow();
  clock_.advance(length / 2);
  const std::uint8_t value = bus_.read(address);
  clock_.advance(length - length / 2);
  return value;
}

template <class BusT>
void BasicCpu6502<BusT>::writeTimed(std::uint16_t address, std::uint8_t value) {
  const std::int64_t length = cycleLengthNow();
  clock_.advance(length / 2);
  bus_.write(address, value);
  clock_.advance(length - length / 2);
}

// With the clock synced, as in stall and while halted.
template <class BusT>
void BasicCpu6502<BusT>::idleCycle() {
  handBackArmedRead();
  clock_.advance(cycleLengthNow());
  watchLines();
  endSyncedCycle();
}

// Whole cycles while RDY holds the read; the lines are still sampled. A held cycle that no
// DMA claims repeats the read (its value is dropped): a DMC fetch's halt, dummy and
// alignment cycles read $2007 or $4016 again, with their side effects.
template <class BusT>
void BasicCpu6502<BusT>::stall(std::uint16_t address) {
  if (dmaClaims_ != nullptr) {
    // A release an earlier loop left undone (an exception out of an event in the read cycle
    // ended it) is made now rather than never.
    dmaClaims_->releaseRdyDue(clock_.now());
    dmaClaims_->setHolding(true, clock_.now(), address);
    dmaClaims_->setHeldLoop(true);
  }
  holdWhileRdy(address);
}

template <class BusT>
void BasicCpu6502<BusT>::holdWhileRdy(std::uint16_t address) {
  std::uint32_t stalled = 0;
  bool repeat = false;  // the held read happened in the cycle before
  while (rdyLine_.asserted()) {
    if (stalled == kMaxStallCycles) {
      if (dmaClaims_ != nullptr) dmaClaims_->setHolding(false);
      throw shared::CoreError("hardware.cpuStalled", "RDY 线长时间有效，暂停方没有释放");
    }
    const std::int64_t length = cycleLengthNow();
    // The lines are copied after each held cycle; the budget, of no use while held, is opened
    // once RDY lets go.
    // Without claims every held cycle idles, as one a DMA owns.
    const DmaBusClaims::Unit owner = dmaClaims_ != nullptr
                                         ? dmaClaims_->claimant(clock_.now() + length / 2)
                                         : DmaBusClaims::kSprite;
    if (owner == DmaBusClaims::kUnits) {
      const MasterTime start = clock_.now();
      std::uint8_t dropped;
      if (start + length < clock_.deadline() && bus_.readDirect(address, dropped)) {
        // Plain memory and no event in the cycle: no code outside the core runs, so the
        // lines stay as last copied.
        stalled += repeatPlainHeldCycles(length, kMaxStallCycles - stalled);
        repeat = true;
        continue;
      }
      clock_.advance(length / 2);
      dmaClaims_->setRepeating(repeat);
      bus_.read(address);
      dmaClaims_->setRepeating(false);
      clock_.advance(length - length / 2);
      repeat = true;
    } else if (owner == DmaBusClaims::kSample && dmaClaims_->readArmed() &&
               dmaClaims_->armedReadAt() < clock_.now() + length) {
      makeArmedRead(length);
      repeat = false;
    } else if (owner == DmaBusClaims::kSprite && dmaClaims_ != nullptr &&
               clock_.now() + length < clock_.deadline()) {
      // The sprite copy's own cycles with no event in them: the CPU only waits, and the lines
      // stay as last copied, as on plain held cycles.
      stalled += repeatPlainHeldCycles(length, kMaxStallCycles - stalled);
      repeat = false;
      continue;
    } else {
      clock_.advance(length);
      repeat = false;
      // A sample fetch lets RDY go as its read cycle ends: left to this loop (see Apu2a03).
      if (owner == DmaBusClaims::kSample) dmaClaims_->releaseRdyDue(clock_.now());
    }
    copyLines();
    endSyncedCycle();
    ++stalled;
  }
  if (dmaClaims_ != nullptr) dmaClaims_->setHolding(false);
  watchLines();
}

template <class BusT>
std::uint32_t BasicCpu6502<BusT>::repeatPlainHeldCycles(std::int64_t length, std::uint32_t most) {
  const MasterTime start = clock_.now();
  // Cycles ending before the deadline, and whose middles come before the next claim (a sample
  // fetch's, which takes the bus over the sprite copy).
  MasterTime room = (clock_.deadline() - 1 - start) / length;
  if (dmaClaims_ != nullptr) {
    const MasterTime claim = dmaClaims_->nextClaimAfter(start + length / 2);
    if (claim != std::numeric_limits<MasterTime>::max()) {
      room = std::min(room, (claim - start - length / 2 + length - 1) / length);
    }
  }
  const auto cycles = static_cast<std::uint32_t>(std::clamp<MasterTime>(room, 1, most));
  clock_.moveWithin(start + length * cycles);
  endHeldCycles(cycles);
  return cycles;
}

// The usual sample fetch, all at once: the CPU held on plain memory, no other DMA and nothing
// due before the read. Each pass runs the held cycles before the claimed one (they only
// count, and sample the same lines) and the claimed one, where the unit reads or, its halt not
// yet taken (the CPU was writing), arms its read two cycles on. False, with nothing done, when
// the held loop must go cycle by cycle; true once RDY has let go (the loop takes over should
// the read stop meeting the terms, or another unit still hold it).
template <class BusT>
inline bool BasicCpu6502<BusT>::holdForArmedRead(std::uint16_t address) {
  std::uint8_t dropped;
  if (cycleLength_ != nullptr || dmaClaims_->rdyReleasePending() || !armedReadAlone() ||
      !bus_.readDirect(address, dropped)) {
    return false;
  }
  dmaClaims_->setHolding(true, clock_.now(), address);
  dmaClaims_->setHeldLoop(true);
  const std::int64_t length = period_;
  do {
    const MasterTime at = dmaClaims_->armedReadAt();
    const MasterTime claimed = at - at % length;
    endHeldCycles(static_cast<std::uint32_t>((claimed - clock_.now()) / length));
    clock_.moveWithin(claimed);
    makeArmedRead(length);
    copyLines();
    endHeldCycles(1);
  } while (dmaClaims_->readArmed() && armedReadAlone());
  if (rdyLine_.asserted()) [[unlikely]] {
    holdWhileRdy(address);
  } else {
    dmaClaims_->setHolding(false);
  }
  return true;
}

template <class BusT>
inline void BasicCpu6502<BusT>::makeArmedRead(std::int64_t length) {
  const MasterTime end = clock_.now() + length;
  clock_.passTo(dmaClaims_->armedReadAt());
  dmaClaims_->makeArmedRead();
  clock_.advance(end - clock_.now());
  dmaClaims_->releaseRdyDue(clock_.now());
}

// ---- Running ----

template <class BusT>
inline void BasicCpu6502<BusT>::executeInstruction() {
  const std::uint8_t opcode = fetch();
  handlers_[opcode](*this);
}

template <class BusT>
inline void BasicCpu6502<BusT>::stepInstruction() {
  if (halted_) {
    syncClock();
    touched_ = kTouchedLoud;
    ++effects_;
    idleCycle();
    return;
  }
  executeInstruction();
  // The copies from one cycle earlier decide, so a line that became active during the last
  // cycle waits for one more instruction.
  if (interruptDue() && !halted_) interruptSequence(false);
}

template <class BusT>
std::uint32_t BasicCpu6502<BusT>::run(std::uint32_t cycles) {
  if (cycles == 0) return 0;
  skipping_ = stepSelfJumps_ = false;  // a runUntil left by an exception
  const RunMark mark(dmaClaims_);
  const std::uint64_t entry = cycles_;
  watchLines();
  for (;;) {
    if (stopPredicate_) {
      syncClock();
      if (stopPredicate_()) break;
      watchLines();
    }
    stepInstruction();
    if (cycles_ - entry >= cycles) break;
  }
  syncClock();
  return static_cast<std::uint32_t>(cycles_ - entry);
}

template <class BusT>
void BasicCpu6502<BusT>::step() {
  skipping_ = stepSelfJumps_ = false;
  if (stopPredicate_ && stopPredicate_()) return;
  const RunMark mark(dmaClaims_);
  watchLines();
  noteInstructionStart();
  stepInstruction();
  syncClock();
}

template <class BusT>
void BasicCpu6502<BusT>::runUntil(MasterTime limit, const RunHook& hook) {
  const RunMark mark(dmaClaims_);
  runMarked(limit, hook);
}

template <class BusT>
void BasicCpu6502<BusT>::runMarked(MasterTime limit, const RunHook& hook) {
  const auto after = hook.afterInstruction;
  void* const context = hook.context;
  const bool every = hook.everyInstruction && after != nullptr;
  runLimit_ = limit;
  // Passing over repeated iterations needs nobody watching each instruction. (A call
  // observer sees calls, returns and interrupts, which a repeated iteration cannot hold: it
  // writes for a call or an interrupt, and a lone return moves the stack.)
  skipping_ = loopSkip_ && !every && !stopPredicate_;
  stepSelfJumps_ = !loopSkip_ && !every && !stopPredicate_;
  // The touches that call the hook: any, or all but quiet reads where the hook lets them pass;
  // with the hook called after every instruction, each starts as touched.
  const std::uint8_t calling = after == nullptr      ? kTouchedLoud + 1
                               : hook.quietReadsPass ? kTouchedLoud
                                                     : kTouchedQuiet;
  hookCalling_ = calling;
  const std::uint8_t fresh = every ? kTouchedLoud : 0;
  loopMark_ = LoopMark{};
  // A loop noted in an earlier run is forgotten: its registers may have been set or loaded
  // since, and a device's promise holds only for what the read that noted it left.
  pollNoted_ = false;
  aimLimit();
  watchLines();
  for (;;) {
    touched_ = fresh;
    if (unusual_) [[unlikely]] {
      if (stopPredicate_) {
        syncClock();
        if (stopPredicate_()) break;
        watchLines();
      }
      noteInstructionStart();
      stepInstruction();
    } else {
      // stepInstruction with nothing unusual: not halted, the period fixed.
      noteInstructionStart();
      executeInstruction();
      if (interruptDue() && !halted_) interruptSequence(false);
    }
    if (touched_ >= calling) {
      syncClock();
      const bool stop = after(context);
      watchLines();
      if (stop) break;
    }
    if (cycles_ >= checkCycles_) [[unlikely]] {
      if (cycles_ >= limitCycles_ && timeNow() >= runLimit_) break;
      // The loop's read noted it; its iterations run from the read once the branch went back.
      if (pollNoted_ && pc_ == poll_.at) {
        pollNoted_ = false;
        if (!every && runPolls(after, context)) break;
      } else if (pc_ != static_cast<std::uint16_t>(poll_.at + 3)) {
        pollNoted_ = false;
      }
      aimChecks();
    }
  }
  skipping_ = stepSelfJumps_ = false;
  syncClock();
}

// A read of a device (memory read straight is the repeated-loop skip's case) by the
// three-byte instruction that ends at pc_, followed by a conditional branch (opcode xxx10000,
// not the 65C02's BRA) 5 bytes back onto it, the five in one page (no extra branch cycle):
// the two are a poll loop.
template <class BusT>
void BasicCpu6502<BusT>::notePollLoop(std::uint16_t address) {
  const auto at = static_cast<std::uint16_t>(pc_ - 3);
  const std::uint8_t* page = bus_.plainPage(at);
  const std::size_t offset = at & 0xFF;
  notPollAt_ = pc_;  // until it is one
  if (page == nullptr || offset > 0xFA) return;
  const std::uint8_t opcode = page[offset];
  const std::uint8_t branch = page[offset + 3];
  if ((opcode != 0xAD && opcode != 0xAE && opcode != 0xAC && opcode != 0x2C) ||
      page[offset + 1] != static_cast<std::uint8_t>(address) ||
      page[offset + 2] != static_cast<std::uint8_t>(address >> 8) || (branch & 0x1F) != 0x10 ||
      page[offset + 4] != 0xFB) {
    return;
  }
  if (bus_.plainPage(address) != nullptr) return;  // memory: the repeated-loop skip's case
  poll_ = PollLoop{at, opcode, address, branch};
  notPollAt_ = 0;
  pollNoted_ = true;
  checkCycles_ = 0;
}

// Each iteration is the instructions' own sequence with the plain cycles counted at once: the
// opcode and operand fetches (checked to still hold the loop's bytes), the device read through
// read(), the instruction end as runMarked makes it (interrupt, hook, run limit), then the
// branch. It leaves at an instruction boundary as soon as anything differs from the loop:
// sampling not quiet, a budget too short for an instruction's plain cycles, other bytes, the
// branch not taken, an interrupt taken.
template <class BusT>
bool BasicCpu6502<BusT>::runPolls(bool (*after)(void*), void* context) {
  pollNoted_ = false;
  const PollLoop loop = poll_;
  if (pc_ != loop.at || stopPredicate_ || halted_) return false;
  const auto low = static_cast<std::uint8_t>(loop.address);
  const auto high = static_cast<std::uint8_t>(loop.address >> 8);
  const auto branchAt = static_cast<std::uint16_t>(loop.at + 3);
  // The branch's condition: the flag its top two bits name, set or clear by bit 5.
  static constexpr std::array<std::uint8_t, 4> kFlags = {kFlagN, kFlagV, kFlagC, kFlagZ};
  const std::uint8_t flag = kFlags[loop.branch >> 6];
  const bool whenSet = (loop.branch & 0x20) != 0;
  // The loop's five bytes and the byte after them lie in one page (notePollLoop).
  const std::size_t offset = loop.at & 0xFF;
  // The device's promise after the last read, the one that noted the loop at first: the
  // registers and flags are what it left, which each iteration passed leaves again.
  MasterTime repeats = contracts::hardware::BusDevice::kNoRepeat;
  if constexpr (kRepeatReads) repeats = bus_.repeatReadsUntil(loop.address);
  for (;;) {
    // The read: three plain cycles, then the device's.
    const std::uint8_t* page = bus_.plainPage(loop.at);
    if (!samplingQuiet() || cycles_ + 3 > fastEnd_ || page == nullptr ||
        page[offset] != loop.read || page[offset + 1] != low || page[offset + 2] != high) {
      return false;
    }
    if (repeats != contracts::hardware::BusDevice::kNoRepeat) passRepeatedPolls(repeats);
    noteInstructionStart();
    touched_ = 0;
    cycles_ += 3;
    if constexpr (kBusLatch) bus_.setLastValue(high);
    pc_ = branchAt;
    pollNoted_ = true;  // this loop runs it: the read need not note it again
    const std::uint8_t value = read(loop.address);
    pollNoted_ = false;
    switch (loop.read) {
      case 0xAD:
        readOperation<cpu6502::Operation::LDA>(value);
        break;
      case 0xAE:
        readOperation<cpu6502::Operation::LDX>(value);
        break;
      case 0xAC:
        readOperation<cpu6502::Operation::LDY>(value);
        break;
      default:
        readOperation<cpu6502::Operation::BIT>(value);
        break;
    }
    if (interruptDue()) {
      interruptSequence(false);
      pollNoted_ = false;
    }
    if (touched_ >= hookCalling_) {
      syncClock();
      const bool stop = after(context);
      watchLines();
      if (stop) return true;
    }
    if (cycles_ >= limitCycles_ && timeNow() >= runLimit_) return true;
    // The interrupt's handler runs next, or the hook asked for the checked loop.
    if (pc_ != branchAt || stopPredicate_ || halted_) return false;
    if constexpr (kRepeatReads) repeats = bus_.repeatReadsUntil(loop.address);
    // The branch: opcode and offset, and when taken the dummy read of the next opcode.
    const bool taken = ((p_ & flag) != 0) == whenSet;
    page = bus_.plainPage(loop.at);
    if (!samplingQuiet() || !taken || cycles_ + 3 > fastEnd_ || page == nullptr ||
        page[offset + 3] != loop.branch || page[offset + 4] != 0xFB) {
      return false;
    }
    noteInstructionStart();
    cycles_ += 3;
    if constexpr (kBusLatch) bus_.setLastValue(page[offset + 5]);
    pc_ = loop.at;
    noteBackwardJump();
    pollNoted_ = false;  // this loop goes on here
    if (cycles_ >= limitCycles_ && timeNow() >= runLimit_) return true;
  }
}

// Each passed iteration is the one just run again: the same read (4 cycles) giving the same
// value, so the same registers and flags, the branch taken (3), the open-bus latch left at the
// byte after the branch. n of them pass when, from the cycle count c and the time t here
// (period P, access F into a cycle):
//   - this iteration's read, the (n+1)th, is within the promise: t + (7n + 3)P + F < until;
//   - the last passed read's cycle ends before the scheduler's deadline, the sound unit's
//     alarm included, which a device read rings: t + (7n - 3)P < deadline;
//   - this iteration's plain cycles stay within the budget: c + 7n + 3 <= fastEnd_;
//   - none of them ends the run: c + 7n < limitCycles_.
// No code outside the core runs for them (no hook call); an interrupt cannot come (the lines
// quiet, no event before the deadline).
template <class BusT>
void BasicCpu6502<BusT>::passRepeatedPolls(MasterTime until) {
  constexpr std::int64_t kIteration = 7;
  if (cycleLength_ != nullptr) return;
  const MasterTime now = timeNow();
  // Whole cycles from now that end by `at` - 1 (at most 2^40 clocks' worth), or -1.
  const auto cyclesBefore = [&](MasterTime at) -> std::int64_t {
    if (at <= now) return -1;
    return std::min<MasterTime>(at - 1 - now, MasterTime{1} << 40) / period_;
  };
  const std::int64_t inPromise = cyclesBefore(until - firstHalf_) - 3;
  const std::int64_t beforeDeadline = cyclesBefore(clock_.deadline()) + 3;
  const auto count = static_cast<std::int64_t>(cycles_);
  const std::int64_t budget = static_cast<std::int64_t>(fastEnd_) - count - 3;
  const std::int64_t beforeLimit = static_cast<std::int64_t>(limitCycles_) - count - 1;
  const std::int64_t room = std::min({inPromise, beforeDeadline, budget, beforeLimit});
  if (room < kIteration) return;
  const std::int64_t n = room / kIteration;
  cycles_ += static_cast<std::uint64_t>(n * kIteration);
  effects_ += static_cast<std::uint64_t>(n);
  noteBackwardJump();
}

// The same registers at the same backward jump with no write and no access off the direct
// pages since: every further iteration reads the same memory and does the same, so whole
// iterations pass at once while they end before the budget and the run limit (the lines
// are quiet and no event is due before the budget ends).
template <class BusT>
inline void BasicCpu6502<BusT>::noteBackwardJump(bool threeBack) {
  if (!skipping_) return;  // the mark starts afresh with every run
  // An iteration with an effect (a loop polling a device, the usual busy loop) cannot repeat:
  // its mark holds no state, so that the registers are packed only after a clean iteration and
  // the skip starts one iteration later, which changes nothing it does.
  if (effects_ != loopMark_.effects) {
    loopMark_ = LoopMark{UINT64_MAX, cycles_, effects_};
    return;
  }
  if (threeBack) [[unlikely]]
    passCountingLoop();
  const std::uint64_t state = static_cast<std::uint64_t>(pc_) | std::uint64_t{a_} << 16 |
                              std::uint64_t{x_} << 24 | std::uint64_t{y_} << 32 |
                              std::uint64_t{sp_} << 40 | std::uint64_t{p_} << 48;
  if (state == loopMark_.state) [[unlikely]]
    skipRepeatedLoop();
  loopMark_ = LoopMark{state, cycles_, effects_};
}

// Each further iteration is the instruction loop's: the same three reads of plain memory
// within the budget, the lines quiet (no interrupt can come, none is sampled), no hook or
// predicate to call, and the run's checks (limit, poll) not due before the last one ends. An
// iteration that ran outside code (a read past the budget) has its hook call first.
template <class BusT>
void BasicCpu6502<BusT>::stepSelfJumps() {
  if (touched_ || !samplingQuiet() || cycles_ >= checkCycles_ || cycles_ + 3 > fastEnd_) return;
  const std::uint16_t at = pc_;
  const auto low = static_cast<std::uint16_t>(at + 1);
  const auto high = static_cast<std::uint16_t>(at + 2);
  if (bus_.plainPage(at) == nullptr || bus_.plainPage(low) == nullptr ||
      bus_.plainPage(high) == nullptr) {
    return;
  }
  // Every read before fastEnd_; every iteration but the last ending before checkCycles_.
  const std::uint64_t n = std::min((fastEnd_ - cycles_) / 3, (checkCycles_ - cycles_ - 1) / 3 + 1);
  std::uint8_t value;
  for (std::uint64_t i = 0; i < n; ++i) {
    bus_.readDirect(at, value);
    bus_.readDirect(low, value);
    bus_.readDirect(high, value);
  }
  cycles_ += 3 * n;
  // Within the budget the period is fixed: the last iteration began three cycles ago.
  if (n != 0) instructionStart_ = timeNow() - 3 * period_;
}

template <class BusT>
void BasicCpu6502<BusT>::skipRepeatedLoop() {
  if (!samplingQuiet() || halted_) return;
  const std::uint64_t length = cycles_ - loopMark_.cycles;
  const std::uint64_t end = std::min(fastEnd_, skipEnd_);
  if (length == 0 || end <= cycles_) return;
  cycles_ += (end - cycles_) / length * length;
}

// pc_ is the loop's first byte, the branch just taken back onto it with no page crossed, the
// lines quiet. Every iteration but the last runs the same plain cycles (the step's opcode and
// dummy read, the branch's opcode, offset and dummy read) with no code outside the core: they
// only count, the register moves by one each, the open-bus latch stays where the last left it.
template <class BusT>
void BasicCpu6502<BusT>::passCountingLoop() {
  const std::size_t offset = pc_ & 0xFF;
  // Past 0xFC a branch back onto pc_ crossed a page: 4 cycles, and the loop is not in one page.
  if (offset > 0xFC || !samplingQuiet() || halted_ || pollNoted_) return;
  const std::uint8_t* page = bus_.plainPage(pc_);
  if (page == nullptr || page[offset + 2] != 0xFD) return;
  std::uint8_t* reg;
  int step;
  switch (page[offset]) {
    case 0xCA:
      reg = &x_, step = -1;
      break;
    case 0x88:
      reg = &y_, step = -1;
      break;
    case 0xE8:
      reg = &x_, step = 1;
      break;
    case 0xC8:
      reg = &y_, step = 1;
      break;
    default:
      return;
  }
  constexpr std::uint64_t kIteration = 5;
  const std::uint64_t end = std::min(fastEnd_, skipEnd_);
  if (end <= cycles_) return;
  const std::uint64_t n = std::min<std::uint64_t>(
      countingLoopIterations(*reg, step, page[offset + 1]), (end - cycles_) / kIteration);
  if (n == 0) return;
  cycles_ += n * kIteration;
  *reg = static_cast<std::uint8_t>(*reg + step * static_cast<int>(n));
  setNZ(*reg);
}

template <class BusT>
void BasicCpu6502<BusT>::interruptSequence(bool isBrk) {
  // Run inline, the sequence's samples are known ahead: the lines stay as copied, so the first
  // latches an NMI edge, the status push finds what the latch then holds, and once I is set
  // every flag ends low. The cycles then only count.
  const bool inlined = interruptInline(isBrk);
  bool nmiLatched = false;
  if (inlined) {
    const bool level = nmiLine_.asserted();
    nmiLatched = sampled_.nmiLatch || (level && !nmiLevel_);
    nmiLevel_ = level;
    const bool rdy = sampled_.rdyLine;
    sampled_ = Sampled{};
    sampled_.rdyLine = rdy;
  }
  read(pc_);
  if (isBrk) {
    ++pc_;
  } else {
    read(pc_);
  }
  const std::uint16_t returnAddress = pc_;
  push(static_cast<std::uint8_t>(pc_ >> 8));
  push(static_cast<std::uint8_t>(pc_));
  push(static_cast<std::uint8_t>(p_ | kFlagU | (isBrk ? kFlagB : 0)));
  // An NMI latched before the status push takes the sequence over, whatever started it; one
  // seen only during the push waits for the next instruction boundary.
  std::uint16_t vector = 0xFFFE;
  bool nmi = false;
  if (inlined ? nmiLatched : sampled_.nmiLatchPrev) {
    sampled_.nmiLatch = sampled_.nmiLatchPrev = false;
    vector = 0xFFFA;
    nmi = true;
  }
  p_ |= kFlagI;
  if (cmos_) p_ &= static_cast<std::uint8_t>(~kFlagD);
  const std::uint8_t low = read(vector);
  const std::uint8_t high = read(static_cast<std::uint16_t>(vector + 1));
  pc_ = static_cast<std::uint16_t>(low | (high << 8));
  // The vector fetch does not poll: the handler's first instruction always runs.
  sampled_.nmiLatchPrev = false;
  sampled_.irqPendingPrev = false;
  if (interruptObserver_ != nullptr) {
    // An observer only watches: the lines and the budget stay, and the run's hook need not
    // follow (see RunHook).
    syncClock();
    const std::int32_t kind = isBrk ? contracts::hardware::kInterruptBrk
                              : nmi ? contracts::hardware::kInterruptNmi
                                    : contracts::hardware::kInterruptIrq;
    interruptObserver_->onInterrupt(kind, returnAddress, pc_);
  }
}

template <class BusT>
void BasicCpu6502<BusT>::reset(bool hard) {
  if (callObserver_ != nullptr) callObserver_->onResetStart(hard);
  if (hard) {
    p_ = kFlagI;
    pc_ = 0;
    a_ = x_ = y_ = sp_ = 0;
    setCycleCount(0);
  }
  watchLines();
  sampled_.nmiLatch = sampled_.nmiLatchPrev = sampled_.irqPending = sampled_.irqPendingPrev = false;
  halted_ = false;
  noteUnusual();
  nmiLevel_ = nmiLine_.asserted();
  copyLines();
  read(pc_);
  read(pc_);
  for (int i = 0; i < 3; ++i) {
    read(static_cast<std::uint16_t>(0x100 | sp_));
    --sp_;
  }
  p_ |= kFlagI;
  if (cmos_) p_ &= static_cast<std::uint8_t>(~kFlagD);
  const std::uint8_t low = read(0xFFFC);
  const std::uint8_t high = read(0xFFFD);
  pc_ = static_cast<std::uint16_t>(low | (high << 8));
  syncClock();
  if (callObserver_ != nullptr) {
    callObserver_->onResetDone();
    watchLines();
  }
}

// ---- Registers and state ----

template <class BusT>
CpuRegisters BasicCpu6502<BusT>::registers() const {
  return CpuRegisters{pc_,     a_,     x_, y_, sp_, static_cast<std::uint8_t>(p_ | kFlagU),
                      cycles_, halted_};
}

template <class BusT>
void BasicCpu6502<BusT>::setRegisters(const CpuRegisters& registers) {
  pc_ = registers.pc;
  a_ = registers.a;
  x_ = registers.x;
  y_ = registers.y;
  sp_ = registers.sp;
  p_ = static_cast<std::uint8_t>(registers.p & 0xCF);
}

template <class BusT>
CpuSampling BasicCpu6502<BusT>::sampling() const {
  return CpuSampling{nmiLevel_, sampled_.nmiLatch, sampled_.nmiLatchPrev, sampled_.irqPending,
                     sampled_.irqPendingPrev};
}

template <class BusT>
void BasicCpu6502<BusT>::setSampling(const CpuSampling& sampling) {
  nmiLevel_ = sampling.nmiLevel;
  sampled_.nmiLatch = sampling.nmiLatch;
  sampled_.nmiLatchPrev = sampling.nmiLatchPrev;
  sampled_.irqPending = sampling.irqPending;
  sampled_.irqPendingPrev = sampling.irqPendingPrev;
}

template <class BusT>
void BasicCpu6502<BusT>::saveState(contracts::hardware::StateBytes& out) const {
  using namespace contracts::hardware;
  appendTag(out, "CPU_");
  appendByte(out, pc_ & 0xFF);
  appendByte(out, pc_ >> 8);
  appendByte(out, a_);
  appendByte(out, x_);
  appendByte(out, y_);
  appendByte(out, sp_);
  appendByte(out, p_);
  appendU64(out, cycles_);
  appendBool(out, halted_);
  appendBool(out, nmiLevel_);
  appendBool(out, sampled_.nmiLatch);
  appendBool(out, sampled_.nmiLatchPrev);
  appendBool(out, sampled_.irqPending);
  appendBool(out, sampled_.irqPendingPrev);
}

template <class BusT>
void BasicCpu6502<BusT>::loadState(contracts::hardware::StateReader& in) {
  in.expectTag("CPU_");
  const std::uint8_t pcLow = in.readU8();
  pc_ = static_cast<std::uint16_t>(pcLow | (in.readU8() << 8));
  a_ = in.readU8();
  x_ = in.readU8();
  y_ = in.readU8();
  sp_ = in.readU8();
  p_ = static_cast<std::uint8_t>(in.readU8() & 0xCF);
  setCycleCount(in.readU64());
  halted_ = in.readBool();
  noteUnusual();
  nmiLevel_ = in.readBool();
  sampled_.nmiLatch = in.readBool();
  sampled_.nmiLatchPrev = in.readBool();
  sampled_.irqPending = in.readBool();
  sampled_.irqPendingPrev = in.readBool();
}

}  // namespace velbra::logic::hardware
