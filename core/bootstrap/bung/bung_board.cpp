#include "bootstrap/bung/bung_board.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "shared/core_error.hpp"
#include "shared/crc32.hpp"

namespace velbra::bootstrap {

namespace hw = contracts::hardware;

namespace {

constexpr std::int32_t kFrameTag = 0;
constexpr std::int32_t kCounterTag = 1;
constexpr std::int32_t kScanlineTag = 2;
constexpr double kSoundStepCpuCycles = 72.1618;

bool contains(std::span<const std::uint8_t> bytes, std::string_view text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end(),
                     [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); }) !=
         bytes.end();
}

}  // namespace

std::uint8_t BungBoard::biosVariant(const std::vector<std::uint8_t>& bios) {
  if (bios.size() != 131072) return 0;
  return shared::crc32(bios) == kVariant2Crc ? 2 : 1;
}

BungBoard::BungBoard(std::vector<std::uint8_t> bios, hw::Scheduler& scheduler,
                     logic::hardware::IrqWire& irq, logic::hardware::Ppu2c02& ppu,
                     logic::hardware::FdcUpd765& fdc, hw::FloppyDrive& drive,
                     logic::hardware::SpeechLpc& speech, logic::hardware::KeyboardBung& keyboard,
                     logic::hardware::MouseBung& mouse, GameChips chips, hw::ParallelPort* printer,
                     BusPeek busPeek, std::int64_t lineLength, std::int64_t cpuCycle)
    : bios_(std::move(bios)),
      variant_(biosVariant(bios_)),
      scheduler_(scheduler),
      irq_(irq),
      counterSource_(irq.addSource()),
      keyboardSource_(irq.addSource()),
      mouseSource_(irq.addSource()),
      ppu_(ppu),
      fdc_(fdc),
      drive_(drive),
      speech_(speech),
      keyboard_(keyboard),
      mouse_(mouse),
      chips_(chips),
      printer_(printer),
      busPeek_(std::move(busPeek)),
      lineLength_(lineLength),
      cpuCycle_(cpuCycle),
      soundPeriod_(kSoundStepCpuCycles * static_cast<double>(cpuCycle)),
      programRam_(kProgramRamSize),
      gameRam_(kGameRamSize),
      saveRam_(kSaveRamSize),
      boardRam_(kBoardRamSize),
      characterRam_(kCharacterRamSize),
      smallCharacterRam_(kSmallCharacterRamSize),
      nametable_(kNametableSize),
      tileBanks_(kTileBankSize) {
  if (bios_.size() != 32768 && bios_.size() != 131072) {
    throw shared::CoreError(
        "hardware.invalidArgument",
        "邦谷的 BIOS 必须是 32768 或 131072 字节，收到 " + std::to_string(bios_.size()) + " 字节");
  }
  if (lineLength <= 0 || cpuCycle <= 0) {
    throw shared::CoreError("hardware.invalidArgument",
                            "邦谷主板的行与 CPU 周期占的主时钟周期数必须大于 0");
  }
  keyboard_.interruptCallback = [this](bool) { updateIrqs(); };
  keyboard_.needsShift = [this](std::uint8_t key) { return keyNeedsShift(key); };
  reset(true);
}

BungBoard::~BungBoard() {
  stopEvents();
  keyboard_.interruptCallback = nullptr;
  keyboard_.needsShift = nullptr;
}

// ---- lifecycle --------------------------------------------------------------------------------

void BungBoard::reset(bool hard) {
  if (hard) {
    for (auto* memory : {&programRam_, &gameRam_, &saveRam_, &boardRam_, &characterRam_,
                         &smallCharacterRam_, &nametable_, &tileBanks_}) {
      std::fill(memory->begin(), memory->end(), 0);
    }
  } else {
    if (variant_ == 0) return;  // the 32 KB BIOS's reset leaves the board alone
    keyboard_.reset(true);
  }
  r_.fill(0);
  r_[3] = 0xFF;
  loadMode_ = 1;
  lines_ = nextLines_ = variant_ == 0 ? 312 : 310;
  detected_ = started_ = noted_ = false;
  prgBanks_ = 4;
  hasCharacterData_ = 0;
  mapperType_ = 0;
  mirrorBits_ = 0;
  appliedMmc1Control_ = 0xFF;
  diskSeen_ = false;
  diskClass_ = computeDiskClass();
  specialArmed_ = true;
  useAttribute_ = false;
  lastNametableAddress_ = 0x2000;
  counterEnable_ = counterIrq_ = counterRunning_ = false;
  counter_ = 0;
  if (counterEvent_ != 0) scheduler_.cancel(counterEvent_);
  counterEvent_ = 0;
  scanlineCounter_ = 0;
  lastLine_ = -2;
  scanlineIrq_ = false;
  if (scanlineEvent_ != 0) scheduler_.cancel(scanlineEvent_);
  scanlineEvent_ = 0;
  mousePending_ = false;
  lastButtons_ = 0;
  printerLatch_ = 0;
  lastStrobe_ = 0;
  soundQueue_.clear();
  soundMode_ = 0;
  driveBit_ = toggle_ = dividedBit_ = false;
  integrator_ = filter1_ = filter2_ = filter3_ = lastOutput_ = 0;
  nextDecay_ = nextHalf_ = static_cast<double>(scheduler_.now()) + soundPeriod_;
  soundLevel_ = 0;
  chips_.mmc1.powerOn();
  chips_.mmc2.powerOn();
  chips_.mmc3.powerOn();
  replyPosition_ = 8;
  command_ = 0;
  parametersLeft_ = 0;
  reply_.fill(0);
  cpuWindows_ = {CpuWindow{false, 0}, CpuWindow{false, 1}, CpuWindow{false, 2},
                 CpuWindow{false, 3}};
  for (unsigned i = 0; i < 8; ++i) ppuWindows_[i] = {kCharacter, i};
  setNametablePages(0, 1, 0, 1);
  updateIrqs();
}

void BungBoard::startEvents() {
  stopEvents();
  nextFrameTime_ = scheduler_.now() + 240 * lineLength_;
  frameEvent_ = scheduler_.schedule(nextFrameTime_, *this, kFrameTag);
  previousMix_ = scheduler_.now();
  rescheduleCounter();
}

void BungBoard::stopEvents() {
  for (hw::EventId* id : {&frameEvent_, &counterEvent_, &scanlineEvent_}) {
    if (*id != 0) scheduler_.cancel(*id);
    *id = 0;
  }
  counterRunning_ = false;
}

void BungBoard::onEvent(hw::MasterTime time, std::int32_t tag) {
  switch (tag) {
    case kFrameTag:
      frameEvent(time);
      break;
    case kCounterTag:
      counterEvent_ = 0;
      counterEnable_ = false;
      counterIrq_ = true;
      counterRunning_ = false;
      counter_ = counterDown_ ? 0 : 0xFFFF;
      updateIrqs();
      break;
    default:
      scanlineEvent(time);
      break;
  }
}

// ---- CPU decode and accesses ------------------------------------------------------------------

BungBoard::Decoded BungBoard::decodeCpu(std::uint16_t a) const {
  if (a < 0x4100) return {};
  if (a >= 0x4180 && a <= 0x41BF) return {kRegister, static_cast<std::uint32_t>(a - 0x4180)};
  if (a < 0x6000) return {kBoardRam, a & 0x1FFFu};
  if (a < 0x8000) {
    if (variant_ == 2) {
      const std::uint32_t page = (r_[52] & 0x80) != 0 ? (r_[55] & 3u) << 13 : 0;
      return {kSaveRam, page | (a & 0x1FFFu)};
    }
    if (loadMode_ != 0 && (r_[0] & 0x80) == 0) {
      return {kProgramRam, (r_[16] & 0x0Fu) << 15 | (a & 0x7FFFu)};
    }
    return {kSaveRam, (r_[47] & 3u) << 13 | (a & 0x1FFFu)};
  }
  if (loadMode_ != 0) {
    if (variant_ == 2) {
      if (a < 0xC000) {
        return {kProgramRam, (r_[16] & ((r_[3] >> 3) | 1u) & 0x1Fu) << 14 | (a & 0x3FFFu)};
      }
      if (a < 0xE000) {
        return {kBios, static_cast<std::uint32_t>(((r_[52] & 0x0Fu) << 13 | (a & 0x1FFFu)) &
                                                  (bios_.size() - 1))};
      }
      return {kBios, static_cast<std::uint32_t>(a - 0xE000)};
    }
    if (a < 0xE000) return {kProgramRam, (r_[16] & 0x0Fu) << 15 | (a & 0x7FFFu)};
    const std::uint32_t page = a < 0xF000 ? r_[0] & 7u : 7u;
    const std::uint32_t offset = (((r_[47] & 3u) << 3 | page) << 12) | (a & 0x0FFFu);
    if (offset >= bios_.size()) return {};
    return {kBios, offset};
  }
  if (mapperKind() == 0x10) return {kProgramRam, gameAddress(a)};
  const CpuWindow& w = cpuWindows_[(a - 0x8000) >> 13];
  const std::uint32_t offset = w.page * 0x2000 + (a & 0x1FFFu);
  if (w.game) return {kGameRam, offset & 0xFFFFFu};
  return {kBios, static_cast<std::uint32_t>(offset & (bios_.size() - 1))};
}

std::uint8_t BungBoard::memoryByte(const Decoded& d) const {
  switch (d.kind) {
    case kBoardRam:
      return boardRam_[d.offset];
    case kBios:
      return bios_[d.offset];
    case kProgramRam:
      return programRam_[d.offset];
    case kGameRam:
      return gameRam_[d.offset];
    case kSaveRam:
      return saveRam_[d.offset];
    default:
      return 0;
  }
}

std::uint16_t BungBoard::timerValue() const {
  if (!counterRunning_) return counter_;
  const auto n = static_cast<std::uint64_t>((scheduler_.now() - counterBase_) / cpuCycle_);
  if (counterDown_) return counter_ <= n ? 0 : static_cast<std::uint16_t>(counter_ - n);
  return static_cast<std::uint16_t>(counter_ + n);
}

hw::BusValue BungBoard::readCpu(std::uint16_t a, bool sideEffects) {
  if (a < 0x4100) return hw::kUndriven;
  if (a >= 0x4400) {
    const Decoded d = decodeCpu(a);
    if (d.kind == kNothing) return a >= 0xE000 && loadMode_ != 0 ? hw::driven(0) : hw::kUndriven;
    return hw::driven(memoryByte(d));
  }
  const bool bigBios = variant_ != 0;
  switch (a) {
    case 0x4188:
      return hw::driven(sideEffects ? fdc_.read(4) : fdc_.peek(4));
    case 0x4189:
      return hw::driven(sideEffects ? fdc_.read(5) : fdc_.peek(5));
    case 0x418B:
      return hw::driven(sideEffects ? fdc_.read(2) : fdc_.peek(2));
    case 0x418E:
      return hw::driven(sideEffects ? keyboard_.readStatus() : keyboard_.peekStatus());
    case 0x418F: {
      const auto v = static_cast<std::uint8_t>((mousePending_ ? 0x08 : 0) |
                                               (keyboard_.interruptPending() ? 0x10 : 0) |
                                               (counterIrq_ || scanlineIrq_ ? 0x20 : 0));
      if (sideEffects) {
        keyboard_.clearInterrupt();
        counterIrq_ = false;
        updateIrqs();
      }
      return hw::driven(v);
    }
    case 0x41A1:
      return hw::driven(static_cast<std::uint8_t>(timerValue()));
    case 0x41A2:
      return hw::driven(static_cast<std::uint8_t>(timerValue() >> 8));
    case 0x41AB: {
      auto v = static_cast<std::uint8_t>(r_[43] | (diskSeen_ ? 0x10 : 0));
      if (bigBios) {
        if (sideEffects) soundTo(scheduler_.now());
        if (soundMode_ != 0) {
          const bool low = soundMode_ == 2 ? dividedBit_ : (r_[43] & 1) != 0;
          v = static_cast<std::uint8_t>((toggle_ ? 2 : 0) | (v & ~3) | (low ? 1 : 0));
        }
      }
      return hw::driven(v);
    }
    case 0x41AC:
      return sideEffects ? speech_.read(a) : speech_.peek(a);
    case 0x41AE:
      if (bigBios && sideEffects) {
        if (replyPosition_ >= 8) return hw::driven(0);
        return hw::driven(reply_[replyPosition_++]);
      }
      return hw::driven(r_[46]);
    case 0x41AF: {
      const auto v = static_cast<std::uint8_t>(r_[47] | (diskSeen_ ? 1 : 0));
      if (!bigBios) return hw::driven(v);
      return hw::driven(static_cast<std::uint8_t>((replyPosition_ < 8 ? 0x80 : 0) | (v & 0x3F)));
    }
    default:
      return hw::driven(boardRam_[a & 0x1FFF]);
  }
}

void BungBoard::writeCpu(std::uint16_t a, std::uint8_t v) {
  if (a < 0x4100) return;
  if (a < 0x4400) {
    writeRegister(a, v);
    return;
  }
  if (a < 0x6000) {
    boardRam_[a & 0x1FFF] = v;
    return;
  }
  writeMemory(a, v);
}

void BungBoard::writeMemory(std::uint16_t a, std::uint8_t v) {
  if (a < 0x8000) {
    if (variant_ == 2) {
      if ((r_[52] & 0x80) != 0) saveRam_[(r_[55] & 3u) << 13 | (a & 0x1FFFu)] = v;
    } else if (loadMode_ != 0 && (r_[0] & 0x80) == 0) {
      programRam_[(r_[17] & 0x0Fu) << 15 | (a & 0x7FFFu)] = v;  // r17 writes, r16 reads
    } else {
      saveRam_[(r_[47] & 3u) << 13 | (a & 0x1FFFu)] = v;
    }
    return;
  }
  if (loadMode_ == 0) {
    gameWrite(a, v);
    return;
  }
  if (variant_ == 2) {
    if (a < 0xC000) programRam_[decodeCpu(a).offset] = v;
  } else if (a < 0xE000) {
    programRam_[(r_[17] & 0x0Fu) << 15 | (a & 0x7FFFu)] = v;
  }
}

void BungBoard::writeRegister(std::uint16_t a, std::uint8_t v) {
  if (a >= 0x4180 && a <= 0x41BF) r_[a - 0x4180] = v;
  switch (a) {
    case 0x4182:
      applyNametableMode();
      rescheduleCounter();
      return;
    case 0x4188:
      fdc_.write(7, v);
      return;
    case 0x4189: {
      const std::uint8_t dor = fdc_.peek(2);
      if ((dor & 0x04) == 0) fdc_.write(2, static_cast<std::uint8_t>(dor | 0x04));
      fdc_.write(5, v);
      return;
    }
    case 0x418B:
      fdc_.write(2, v);
      return;
    case 0x418E:
      keyboard_.writeControl(v);
      return;
    case 0x4194:
    case 0x4195:
    case 0x41A4:
      nametableRegister(a, v);
      return;
    case 0x41A0:
      scanlineCounter_ = v;
      return;
    case 0x41A1:
    case 0x41A2:
      bringCounterUp();
      counter_ = a == 0x41A1 ? static_cast<std::uint16_t>((counter_ & 0xFF00) | v)
                             : static_cast<std::uint16_t>((counter_ & 0x00FF) | v << 8);
      rescheduleCounter();
      return;
    case 0x41A3:
      bringCounterUp();
      counterIrq_ = false;
      counterEnable_ = (v & 1) != 0;
      if (counterEnable_) {
        const hw::MasterTime now = scheduler_.now();
        lastLine_ = static_cast<std::int32_t>((now - lineZeroTime(now)) / lineLength_);
      } else {
        scanlineIrq_ = false;
      }
      rescheduleCounter();
      updateIrqs();
      return;
    case 0x41A5:
      if (variant_ == 1) loadMode_ = 0;
      return;
    case 0x41B5:
      if (variant_ == 2) loadMode_ = (v & 0x20) != 0 ? 1 : 0;
      return;
    case 0x41AB:
      writeSound(v);
      return;
    case 0x41AC:
      speech_.writeTaggedNibble(v);
      return;
    case 0x41AE:
      writeCommand(v);
      return;
    case 0x41B6:
      mousePending_ = false;
      updateIrqs();
      return;
    default:
      break;
  }
  if (a >= 0x4198 && a <= 0x419F) {
    chrRegister(a, v);
    return;
  }
  boardRam_[a & 0x1FFF] = v;
  switch (a) {
    case 0x4181:
      updateIrqs();
      break;
    case 0x4184:
      printerLatch_ = v;
      break;
    case 0x4186:
      if ((v & 1) != 0 && (lastStrobe_ & 1) == 0 && printer_ != nullptr)
        printer_->data(printerLatch_);
      lastStrobe_ = v;
      break;
    case 0x42FC:
    case 0x42FD:
    case 0x42FE:
    case 0x42FF:
      gameControl(a, v);
      break;
    default:
      break;
  }
}

// ---- counter, frame and scanline events -------------------------------------------------------

void BungBoard::bringCounterUp() {
  counter_ = timerValue();
  counterBase_ = scheduler_.now();
}

void BungBoard::rescheduleCounter() {
  bringCounterUp();
  if (counterEvent_ != 0) scheduler_.cancel(counterEvent_);
  counterEvent_ = 0;
  counterRunning_ = false;
  const std::uint8_t mode = r_[2] & 3;
  if (counterEnable_ && mode != 1) {
    counterRunning_ = true;
    counterDown_ = mode == 3;
    const std::int64_t cycles = counterDown_ ? (counter_ != 0 ? counter_ : 1)
                                             : (counter_ != 0xFFFF ? 0xFFFF - counter_ : 1);
    counterEvent_ = scheduler_.schedule(counterBase_ + cycles * cpuCycle_, *this, kCounterTag);
  }
  if (scanlineEvent_ != 0) scheduler_.cancel(scanlineEvent_);
  scanlineEvent_ = 0;
  if (counterEnable_ && mode == 1) {
    const hw::MasterTime now = scheduler_.now();
    const hw::MasterTime zero = lineZeroTime(now);
    const hw::MasterTime next = zero + ((now - zero) / lineLength_ + 1) * lineLength_;
    scanlineEvent_ = scheduler_.schedule(next, *this, kScanlineTag);
  }
}

hw::MasterTime BungBoard::lineZeroTime(hw::MasterTime time) const {
  hw::MasterTime zero = nextFrameTime_ - 240 * lineLength_;
  if (time < zero) zero -= static_cast<hw::MasterTime>(lines_) * lineLength_;
  return zero;
}

void BungBoard::scanlineEvent(hw::MasterTime time) {
  scanlineEvent_ = 0;
  const auto line = static_cast<std::int32_t>((time - lineZeroTime(time)) / lineLength_);
  if (line >= 0 && line <= 239 && line != lastLine_) {
    lastLine_ = line;
    if (++scanlineCounter_ == 0) {
      scanlineIrq_ = true;
      updateIrqs();
    }
  }
  if (counterEnable_ && (r_[2] & 3) == 1) {
    scanlineEvent_ = scheduler_.schedule(time + lineLength_, *this, kScanlineTag);
  }
}

void BungBoard::frameEvent(hw::MasterTime time) {
  lines_ = nextLines_;
  nextFrameTime_ = time + static_cast<hw::MasterTime>(lines_) * lineLength_;
  frameEvent_ = scheduler_.schedule(nextFrameTime_, *this, kFrameTag);
  keyboard_.scan(diskClass_ != 1);
  if (drive_.hasDisk() && !diskSeen_) {
    diskClass_ = computeDiskClass();
    diskSeen_ = true;
  }
  gameFrameFollowUp();
  if (!mouseConditions()) {
    mousePending_ = false;
  } else if (!mousePending_) {
    mousePending_ = mouse_.hasChange(lastButtons_);
  }
  updateIrqs();
  const logic::hardware::MouseBung::Report report = mouse_.takeReport();
  lastButtons_ = report.buttons;
  if (loadMode_ == 0 && mapperKind() == 0x10) {
    const auto packet = logic::hardware::MouseBung::encodePacket(report);
    for (unsigned i = 0; i < 3; ++i) {
      programRam_[gameAddress(static_cast<std::uint16_t>(0xFFAB + i))] = packet[i];
    }
  }
}

bool BungBoard::mouseConditions() const {
  if (variant_ == 0 || (r_[54] & 0x0A) == 0) return false;
  const std::uint32_t vector = programRam_[gameAddress(0xFF84)] | programRam_[gameAddress(0xFF85)]
                                                                      << 8;
  return vector <= 0xDFFF;
}

void BungBoard::updateIrqs() {
  irq_.set(counterSource_, counterIrq_ || scanlineIrq_);
  const bool keyboardMasked = detected_ && (r_[1] & 0x40) == 0;
  irq_.set(keyboardSource_, keyboard_.interruptPending() && !keyboardMasked);
  irq_.set(mouseSource_, mousePending_ && mouseConditions());
}

std::uint8_t BungBoard::computeDiskClass() const {
  if (!drive_.hasDisk()) return 0;
  const std::vector<std::uint8_t>& image = drive_.image();
  if (image.size() <= 0x2600) return 0;
  const std::span<const std::uint8_t> root(image.data() + 0x2600,
                                           std::min<std::size_t>(image.size(), 0x4200) - 0x2600);
  if (contains(root, "FCEC_CE")) return 1;
  if (contains(root, "SMDOS") && contains(root, "MCCDOS")) return 2;
  if (contains(root, "JR_WINFD") && contains(root, "BUNGWINS")) return 3;
  return 0;
}

// ---- sound channel ----------------------------------------------------------------------------

void BungBoard::filterStep(std::int32_t drive, hw::MasterTime time) {
  // Integer arithmetic with arithmetic shifts, as the board's filter chain computes it.
  integrator_ = integrator_ + 80 * drive - (integrator_ >> 9);
  filter1_ = filter1_ + (((integrator_ - filter1_) * 159) >> 8);
  filter2_ = filter2_ + (((filter1_ - filter2_) * 159) >> 8);
  filter3_ = filter3_ + ((filter2_ - filter3_) >> 6);
  std::int32_t out = std::clamp(filter2_ - filter3_, -4000, 4000);
  if (drive == 0 && out == 0 && std::abs(integrator_) < 512) {
    integrator_ = filter1_ = filter2_ = filter3_ = 0;
  }
  if (out != lastOutput_) {
    lastOutput_ = out;
    soundQueue_.push_back({time, out / 32768.0});
  }
}

void BungBoard::soundTo(hw::MasterTime t) {
  const auto now = static_cast<double>(t);
  if (soundMode_ == 0) {
    while ((integrator_ != 0 || lastOutput_ != 0) && now >= nextDecay_) {
      filterStep(0, static_cast<hw::MasterTime>(nextDecay_));
      nextDecay_ += soundPeriod_;
    }
    return;
  }
  while (now >= nextHalf_) {
    const bool wasSet = toggle_;
    toggle_ = !toggle_;
    if (wasSet) {
      dividedBit_ = !dividedBit_;
    } else {
      const std::int32_t drive = soundMode_ == 1 ? (driveBit_ ? 1 : -1) : 0;
      filterStep(drive, static_cast<hw::MasterTime>(nextHalf_));
    }
    nextHalf_ += soundPeriod_ / 2;
  }
}

void BungBoard::writeSound(std::uint8_t v) {
  if (variant_ == 0) return;
  const hw::MasterTime now = scheduler_.now();
  soundTo(now);
  driveBit_ = (v & 1) != 0;
  const std::uint8_t previous = soundMode_;
  soundMode_ = (v & 4) != 0 ? 2 : (v >> 1) & 1;
  if (soundMode_ == 0) {
    toggle_ = false;
    nextDecay_ = static_cast<double>(now) + soundPeriod_;
  } else if (previous == 0) {
    nextHalf_ = static_cast<double>(now) + soundPeriod_ / 2;
  }
}

void BungBoard::collectAudio(std::vector<float>& samples) {
  const hw::MasterTime now = scheduler_.now();
  if (variant_ != 0) soundTo(now);
  const hw::MasterTime previous = std::min(previousMix_, now);
  const auto span = static_cast<std::uint64_t>(now - previous);
  const std::size_t n = samples.size();
  std::size_t consumed = 0;
  for (std::size_t d = 0; d < n; ++d) {
    const auto until = static_cast<hw::MasterTime>(previous + (d + 1) * span / n);
    while (consumed < soundQueue_.size() && soundQueue_[consumed].time <= until) {
      soundLevel_ = soundQueue_[consumed].level;
      ++consumed;
    }
    samples[d] = static_cast<float>(std::clamp(soundLevel_ + samples[d], -1.0, 1.0));
  }
  soundQueue_.erase(soundQueue_.begin(),
                    soundQueue_.begin() + static_cast<std::ptrdiff_t>(consumed));
  previousMix_ = now;
}

// ---- command port -----------------------------------------------------------------------------

void BungBoard::writeCommand(std::uint8_t v) {
  if (variant_ == 0) return;
  if (parametersLeft_ == 0) {
    if (v < 0xA0 || v > 0xFE) return;
    replyPosition_ = 8;
    command_ = v;
    parametersLeft_ = v > 0xBF ? 7 : 0;
    if (parametersLeft_ != 0) return;
  } else if (--parametersLeft_ != 0) {
    return;
  }
  reply_.fill(0);
  if (command_ != 0xC5) {
    reply_[3] = 1;
    reply_[4] = command_ == 0xA0 ? 1 : 0;
    reply_[5] = 0x80;
  }
  replyPosition_ = 0;
}

}  // namespace velbra::bootstrap
