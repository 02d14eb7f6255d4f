#include "bootstrap/fc_board/fc_board.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "shared/core_error.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;

namespace {

std::uint32_t checkedJoypads(std::uint32_t count) {
  if (count < 1 || count > 2) {
    throw shared::CoreError("hardware.invalidArgument", "FC 主板的手柄数只能是 1 或 2");
  }
  return count;
}

}  // namespace

FcBoard::FcBoard(FcBoardConfig config)
    : cpuPeriod_(config.chip.cpuPeriod),
      dotPeriod_(config.dotPeriod),
      dotPhase_(config.dotPhase),
      joypadCount_(checkedJoypads(config.joypads)),
      cartridgeIrq_(irq_, irq_.addSource()),
      chip_(cpuBus_, scheduler_, irq_, rdy_, config.chip),
      ppu_(scheduler_, ppuBus_, nmi_, config.dotPeriod, config.dotPhase, std::move(config.picture)),
      cpu_(cpuBus_, scheduler_, config.chip.cpuPeriod, irq_, nmi_, rdy_),
      kit_(cpuBus_, cpu_) {
  cpu_.setDecimalMode(false);
  cpu_.setDmaClaims(&chip_.dmaClaims());
  kit_.setVideoPositionProvider([this] { return ppu_.positionAt(scheduler_.now()); });

  cpuBus_.mount(0x0000, 0x1FFF, &workRamMirror_);
  for (std::size_t page = 0; page < 0x20; ++page) {
    workRamPages_[page] = workRam_.bytes().data() + (page & 7) * 256;
  }
  cpuBus_.mountDirect(&workRamMirror_, workRamPages_.data(), workRamPages_.data());
  if (config.mountPictureRegisters) {
    cpuBus_.mount(0x2000, 0x3FFF, &ppu_);  // decodes address & 7
    chip_.dma().setOamCopyTarget(&ppu_);   // $2004 is the picture unit's
  }
  chip_.mount(cpuBus_);
  if (config.mountCartridgeSlot) {
    cpuBus_.mount(0x4020, 0xFFFF, &cartridgeGate_);
    ppuBus_.mount(0x0000, 0x1FFF, &slot_.ppuSide());
    ppuBus_.mount(0x2000, 0x3EFF, &nametables_);
    // A12 changes from $2006/$2007 outside rendering reach the cartridge like fetches do.
    ppu_.setIdleAddressWatcher(&slot_);
    // ROM, RAM and nametables the cartridge shows are read without a call per access.
    slot_.setBoardNametables(nametables_.bytes().data());
    cpuBus_.mountDirect(&cartridgeGate_, slot_.cpuPages().data(), nullptr);
    ppu_.setFetchPages(&slot_);
    // A cartridge remapping from its own timer or event mid-instruction is seen from the
    // instruction's start, as when the picture unit follows each instruction.
    slot_.setBeforeOwnChange(
        [](void* context) { static_cast<FcBoard*>(context)->catchUpLaggingPicture(); }, this);
    standardWiring_ = config.mountPictureRegisters;
  }
  for (std::uint32_t i = 0; i < joypadCount_; ++i) chip_.pad().socket(i).plug(&joypads_[i]);
}

FcBoard::~FcBoard() {
  if (slot_.occupied()) slot_.remove();
}

logic::hardware::Joypad& FcBoard::joypad(std::uint32_t index) {
  if (index >= joypadCount_) {
    throw shared::CoreError("hardware.portNotFound",
                            "手柄口只有 " + std::to_string(joypadCount_) + " 个");
  }
  return joypads_[index];
}

void FcBoard::powerOn() {
  powerOn({});
}

void FcBoard::reset() {
  reset({});
}

void FcBoard::setClockAlignment(std::uint32_t alignment) {
  if (alignment < 1 || alignment > kAlignments) {
    throw shared::CoreError("hardware.invalidArgument", "CPU 与 PPU 的时钟对齐只能是 1 到 4");
  }
  alignment_ = alignment;
  const std::int64_t shift = static_cast<std::int64_t>(alignment) - kUsualAlignment;
  ppu_.setPhase(((dotPhase_ + shift) % dotPeriod_ + dotPeriod_) % dotPeriod_);
}

void FcBoard::powerOn(const std::function<void()>& beforeCpuReset) {
  riseWatch_.forget();
  std::fill(workRam_.bytes().begin(), workRam_.bytes().end(), 0);
  nametables_.bytes().fill(0);
  chip_.reset(true);
  ppu_.reset(true);
  cartridgeIrq_.set(false);
  if (slot_.occupied()) slot_.reset(true);
  if (beforeCpuReset) beforeCpuReset();
  kit_.clearPendingStop();
  cpu_.reset(true);
  kit_.clearPendingStop();
}

void FcBoard::reset(const std::function<void()>& beforeCpuReset) {
  chip_.reset(false);
  ppu_.reset(false);
  if (slot_.occupied()) slot_.reset(false);
  if (beforeCpuReset) beforeCpuReset();
  cpu_.reset(false);
  kit_.clearPendingStop();
}

void FcBoard::runMasterCycles(std::int64_t n) {
  if (n <= 0) return;
  std::int64_t cycles = (n + cpuPeriod_ - 1) / cpuPeriod_;
  riseWatch_.arm();
  // run() counts in 32 bits; very long runs go in pieces.
  while (cycles > 0) {
    const auto piece = static_cast<std::uint32_t>(std::min<std::int64_t>(cycles, 1 << 30));
    cycles -= cpu_.run(piece);
  }
  ppu_.catchUp(scheduler_.now());
  catchUpSound();
}

hw::BusValue FcBoard::CartridgeGate::read(std::uint16_t address) {
  board_.catchUpLaggingPicture();
  return board_.slot_.cpuSide().read(address);
}

void FcBoard::CartridgeGate::write(std::uint16_t address, std::uint8_t value) {
  board_.catchUpBeforeCartridgeWrite(address, value);
  board_.slot_.cpuSide().write(address, value);
}

void FcBoard::catchUpBeforeCartridgeWrite(std::uint16_t address, std::uint8_t value) {
  ++cartridgeTouches_;
  if (!lagging_) return;
  const hw::MasterTime start = cpu_.instructionStart();
  switch (slot_.cpuWriteReach(address, value)) {
    case hw::WriteReach::kNothing:
    case hw::WriteReach::kProgram:
      return;
    case hw::WriteReach::kCounter:
      // Without a filter the picture unit steps, nothing it does reaches a counter.
      if (slot_.a12Filter() == nullptr || ppu_.nextA12RiseTime() > start) return;
      break;
    case hw::WriteReach::kPicture:
      break;
  }
  ppu_.catchUp(start);
}

hw::BusValue FcBoard::CartridgeGate::peek(std::uint16_t address) {
  return board_.slot_.cpuSide().peek(address);
}

// With the debugger's checks armed, the CPU runs instruction by instruction between them;
// otherwise it runs on its own until the frame is done.
void FcBoard::runFrame() {
  if (pictureMayLag()) {
    runFrameLagging();
    return;
  }
  const std::uint64_t start = ppu_.frameCount();
  if (freeRunAllowed()) {
    frameStart_ = start;
    riseWatch_.arm();
    cpu_.runUntil(std::numeric_limits<hw::MasterTime>::max(),
                  {&FcBoard::followPicture, this, true});
  } else {
    do {
      if (kit_.checkStop()) return;
      kit_.beforeInstruction();
      runInstruction();
      if (kit_.hitPending()) return;
    } while (ppu_.frameCount() <= start);
  }
  catchUpSound();
}

hw::Machine::FramePart FcBoard::runFramePart(std::uint32_t part, std::uint32_t parts) {
  if (!freeRunAllowed() || parts == 0 || part == 0 || part >= parts)
    return hw::Machine::FramePart::kWhole;
  const hw::MasterTime length =
      static_cast<hw::MasterTime>(ppu_.linesPerFrame()) * 341 * dotPeriod_;
  const hw::MasterTime until = ppu_.frameEndTime() - length * (parts - part) / parts;
  if (scheduler_.now() >= until) return hw::Machine::FramePart::kRan;
  const std::uint64_t start = ppu_.frameCount();
  struct Limit {
    hw::MasterTime& limit;
    Limit(hw::MasterTime& l, hw::MasterTime at) : limit(l) { limit = at; }
    ~Limit() { limit = std::numeric_limits<hw::MasterTime>::max(); }
  } limit{partLimit_, until};
  if (pictureMayLag()) {
    runFrameLagging();
  } else {
    frameStart_ = start;
    riseWatch_.arm();
    cpu_.runUntil(until, {&FcBoard::followPicture, this, true});
    catchUpSound();
  }
  return ppu_.frameCount() > start ? hw::Machine::FramePart::kEnded : hw::Machine::FramePart::kRan;
}

bool FcBoard::followPicture(void* context) {
  auto& board = *static_cast<FcBoard*>(context);
  board.ppu_.catchUp(board.scheduler_.now());
  board.riseWatch_.arm();
  return board.ppu_.frameCount() > board.frameStart_;
}

// As runFrame, with the picture unit caught up only when the CPU touches it or the cartridge,
// by its own events, and once the frame's end time has passed; every way out leaves it where
// following each instruction would. The frame count and end time change only when code
// outside the CPU runs, so the free run looks at them only after such instructions.
void FcBoard::runFrameLagging() {
  const std::uint64_t start = ppu_.frameCount();
  struct Lagging {
    bool& flag;
    explicit Lagging(bool& f) : flag(f) { flag = true; }
    ~Lagging() { flag = false; }
  } lagging{lagging_};
  bool stopped = false;
  if (freeRunAllowed()) {
    frameStart_ = start;
    do {
      lagForecast_.filter = nullptr;  // worked out afresh at each run's start
      // Quiet reads (a steady $2002, a $4015 within the sound unit's horizon) pass the hook:
      // they move neither the frame count nor anything the rise forecast is worked out from.
      cpu_.runUntil(std::min(lagLimit(), partLimit_), {&FcBoard::watchFrameEnd, this, false, true});
      ppu_.catchUp(scheduler_.now());
    } while (ppu_.frameCount() <= start && scheduler_.now() < partLimit_);
  } else {
    do {
      if (kit_.checkStop()) {
        stopped = true;
        break;
      }
      kit_.beforeInstruction();
      cpu_.step();
      if (kit_.hitPending()) {
        stopped = true;
        break;
      }
    } while (ppu_.frameCount() <= start && scheduler_.now() < ppu_.frameEndTime());
  }
  ppu_.catchUp(scheduler_.now());
  if (!stopped) catchUpSound();
}

bool FcBoard::watchFrameEnd(void* context) {
  auto& board = *static_cast<FcBoard*>(context);
  if (board.ppu_.frameCount() > board.frameStart_) return true;
  board.cpu_.setRunLimit(std::min(board.slot_.a12Circuit() == nullptr
                                      ? board.ppu_.frameEndTime()
                                      : board.counterLagLimitAgain(),
                                  board.partLimit_));
  return false;
}

void FcBoard::IrqRiseWatch::arm() {
  FcBoard& b = board_;
  hw::MapperCircuit* circuit = b.standardWiring_ ? b.slot_.a12Circuit() : nullptr;
  const hw::A12Filter* filter = b.slot_.a12Filter();
  if (circuit == nullptr || filter == nullptr) return drop();
  const hw::MasterTime at = b.counterStopTime(*circuit, *filter);
  if (at == logic::hardware::Ppu2c02::kNoRise) return drop();
  place(at);
}

void FcBoard::IrqRiseWatch::replace(hw::MasterTime at) {
  drop();
  // No rise this picture, or none the forecast can place ahead of now: the instruction ends
  // bring the unit along as before.
  if (at == logic::hardware::Ppu2c02::kNoRise || at <= board_.scheduler_.now()) return;
  at_ = at;
  id_ = board_.scheduler_.schedule(at, *this, kTag);
}

void FcBoard::IrqRiseWatch::drop() {
  if (id_ == 0) return;
  // Only the event this watch placed: a restored scheduler may have given the id to another.
  if (board_.scheduler_.pending(id_) == hw::PendingEvent{at_, kTag}) board_.scheduler_.cancel(id_);
  id_ = 0;
}

// Also places the rise event on the same forecast.
hw::MasterTime FcBoard::counterLagLimit() {
  const hw::MasterTime frameEnd = ppu_.frameEndTime();
  hw::MapperCircuit& circuit = *slot_.a12Circuit();
  const hw::A12Filter& filter = *slot_.a12Filter();
  const hw::MasterTime rise = counterStopTime(circuit, filter);
  riseWatch_.place(rise);
  if (circuit.wantsA12RiseTimes()) {
    lagForecast_.filter = nullptr;  // the circuit's answer may follow the clock
  } else {
    lagForecast_ = {&filter,      ppu_.a12Epoch(),   ppu_.frameCount(),
                    filter.rises, cartridgeTouches_, rise};
  }
  return std::min(frameEnd, rise);
}

// Most instructions that reach outside the core between two rises touch neither the picture
// unit's fetches nor the cartridge (a $2002 poll, a sound write): the forecast holds.
// Reference: counterLagLimit after every such instruction. Proof: the fc_golden tables (MMC3
// programs among them) and the board cartridges' IRQ timing cases.
hw::MasterTime FcBoard::counterLagLimitAgain() {
  const LagForecast& f = lagForecast_;
  const hw::A12Filter* filter = slot_.a12Filter();
  if (f.filter != nullptr && f.filter == filter && f.epoch == ppu_.a12Epoch() &&
      f.frame == ppu_.frameCount() && f.rises == filter->rises && f.touches == cartridgeTouches_ &&
      (f.rise == logic::hardware::Ppu2c02::kNoRise || scheduler_.now() < f.rise)) {
    riseWatch_.place(f.rise);
    return std::min(ppu_.frameEndTime(), f.rise);
  }
  return counterLagLimit();
}

hw::MasterTime FcBoard::counterStopTime(hw::MapperCircuit& circuit, const hw::A12Filter& filter) {
  if (circuit.wantsA12RiseTimes()) {
    // The next rise alone first: a counter that takes none (out of the frame, at its compare,
    // with a timer of its own pending) needs no record of the rises after it.
    const hw::MasterTime next = ppu_.nextA12RiseTime();
    if (circuit.a12RisesRunPast(filter.rises + 1, {&next, 1}) == 0) return next;
    const std::span<const hw::MasterTime> times = ppu_.a12RiseTimes();
    const auto known = static_cast<std::uint32_t>(times.size() - 1);
    const std::uint32_t before =
        std::min(circuit.a12RisesRunPast(filter.rises + 1, times.first(known)), known);
    return times[before];
  }
  const std::uint32_t before = circuit.a12RisesBeforeIrqChange();
  if (before == hw::MapperCircuit::kAnyRises) return logic::hardware::Ppu2c02::kNoRise;
  return ppu_.a12RiseTime(filter.rises + before + 1);
}

void FcBoard::IrqRiseWatch::onEvent(hw::MasterTime time, std::int32_t /*tag*/) {
  // An event of a restored scheduler that this watch no longer follows only catches up.
  const bool followed = id_ != 0 && time == at_;
  if (followed) id_ = 0;
  board_.ppu_.catchUp(time);
  if (followed) arm();
}

hw::StepResult FcBoard::step(hw::StepUnit unit, std::uint64_t count, bool stopAtBreakpoints) {
  if (count == 0) return {};
  const CpuDebugKit::StepHooks hooks{
      [this] { runInstruction(); },
      [this] { return cpu_.cycles(); },
      [this] { return ppu_.frameCount(); },
      [this] { return ppu_.scanline(); },
  };
  const hw::StepResult result = kit_.step(unit, count, stopAtBreakpoints, hooks);
  catchUpSound();
  return result;
}

}  // namespace velbra::bootstrap
