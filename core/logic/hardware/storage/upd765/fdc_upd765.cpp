#include "logic/hardware/storage/upd765/fdc_upd765.hpp"

#include <cmath>

namespace velbra::logic::hardware {

using contracts::hardware::FloppyDrive;
using contracts::hardware::MasterTime;

namespace {

// The machines this controller was built for run at 26,601,712 Hz and see one byte every
// 64 master clocks; other clocks keep the same byte time.
constexpr double kReferenceClockHz = 26601712.0;
constexpr double kReferenceClocksPerByte = 64.0;
// Events between two drive polls (the poll itself is the 92nd).
constexpr std::uint32_t kPollReload = 91;
constexpr std::uint32_t kPollsAfterReset = 4;

MasterTime eventPeriodFor(double masterClockHz) {
  const double period = std::round(masterClockHz * kReferenceClocksPerByte / kReferenceClockHz);
  // Also catches NaN; the upper bound keeps the conversion defined for absurd clocks.
  if (!(period >= 1.0)) return 1;
  if (period > 1e15) return static_cast<MasterTime>(1e15);
  return static_cast<MasterTime>(period);
}

}  // namespace

FdcUpd765::FdcUpd765(contracts::hardware::Scheduler& scheduler,
                     contracts::hardware::InterruptSink& sink, std::uint8_t interruptNumber,
                     double masterClockHz, FloppyDrive* drive0)
    : scheduler_(scheduler),
      sink_(sink),
      interruptNumber_(interruptNumber),
      period_(eventPeriodFor(masterClockHz)) {
  drives_[0] = drive0;
  reset(true);
}

FdcUpd765::~FdcUpd765() {
  // The scheduler holds a reference to this listener.
  if (eventId_ != 0) scheduler_.cancel(eventId_);
}

std::unique_ptr<FdcUpd765> buildFdc(contracts::hardware::Scheduler& scheduler,
                                    contracts::hardware::InterruptSink& sink,
                                    std::uint8_t interruptNumber, double masterClockHz,
                                    FloppyDrive* drive0) {
  return std::make_unique<FdcUpd765>(scheduler, sink, interruptNumber, masterClockHz, drive0);
}

void FdcUpd765::attachDrive(int index, FloppyDrive* drive) {
  if (index < 0 || index > 3) return;
  drives_[static_cast<unsigned>(index)] = drive;
}

FloppyDrive& FdcUpd765::drive(unsigned index) const {
  FloppyDrive* d = drives_[index & 3];
  return d != nullptr ? *d : absent_;
}

bool FdcUpd765::anyDriveUnresponsive() const {
  for (const FloppyDrive* d : drives_) {
    if (d != nullptr && d->faults().unresponsive) return true;
  }
  return false;
}

bool FdcUpd765::frozen() const {
  return (dor_ & kDorRunning) == 0 || resetLine_ || anyDriveUnresponsive();
}

bool FdcUpd765::idle() const {
  return phase_ == Phase::Command && (msr_ & kRqm) != 0 && !pollingEnabled();
}

// ---- host side ----

std::uint8_t FdcUpd765::read(std::uint8_t port) {
  std::uint8_t value = 0xFF;
  switch (port & 7) {
    case 0:
      value = statusA_;
      break;
    case 2:
      value = dor_;
      break;
    case 3:
      value = static_cast<std::uint8_t>((statusA_ >> 1) & 0x40);
      break;
    case 4:
      value = msr_;
      break;
    case 5:
      if ((msr_ & (kRqm | kDio)) == (kRqm | kDio)) {
        value = data_;
        statusA_ &= static_cast<std::uint8_t>(~kInterruptPending);
        msr_ &= static_cast<std::uint8_t>(~kRqm);
      }
      break;
    case 7: {
      FloppyDrive& d = selected();
      value = d.diskChanged() ? 0x80 : 0x00;
      d.clearDiskChanged();
      break;
    }
    default:
      break;
  }
  settle();
  return value;
}

std::uint8_t FdcUpd765::peek(std::uint8_t port) const {
  switch (port & 7) {
    case 0:
      return statusA_;
    case 2:
      return dor_;
    case 4:
      return msr_;
    case 5:
      return (msr_ & (kRqm | kDio)) == (kRqm | kDio) ? data_ : 0xFF;
    default:
      return 0xFF;
  }
}

void FdcUpd765::write(std::uint8_t port, std::uint8_t value) {
  switch (port & 7) {
    case 2:
      writeDor(value);
      break;
    case 3:
      statusA_ &= static_cast<std::uint8_t>(~kInterruptPending);
      break;
    case 5:
      if ((msr_ & (kRqm | kDio)) == kRqm) {
        data_ = value;
        statusA_ &= static_cast<std::uint8_t>(~kInterruptPending);
        msr_ &= static_cast<std::uint8_t>(~kRqm);
      }
      break;
    case 7: {
      static constexpr std::uint32_t kRates[4] = {500, 300, 250, 1000};
      dataRateKbps_ = kRates[value & 3];
      break;
    }
    default:
      break;
  }
  settle();
}

std::uint8_t FdcUpd765::readData() {
  dmaRequest_ = false;
  const std::uint8_t value = data_;
  settle();
  return value;
}

void FdcUpd765::writeData(std::uint8_t value) {
  data_ = value;
  dmaRequest_ = false;
  settle();
}

void FdcUpd765::setResetLine(bool level) {
  if (level && !resetLine_) resetController();
  resetLine_ = level;
  settle();
}

void FdcUpd765::reset(bool hard) {
  if (eventId_ != 0) {
    scheduler_.cancel(eventId_);
    eventId_ = 0;
  }
  if (hard) {
    resetLine_ = false;
    dmaMode_ = false;
    config_ = 0;
    c_ = h_ = r_ = 0;
    sectorSize_ = 0;
    dataRateKbps_ = 500;
  }
  writeDor(0);
  resetController();
  interruptRaised_ = false;
}

void FdcUpd765::writeDor(std::uint8_t value) {
  if ((dor_ & kDorRunning) != 0 && (value & kDorRunning) == 0) resetController();
  dor_ = value;
  for (unsigned i = 0; i < 4; ++i) {
    FloppyDrive& d = drive(i);
    d.setMotor(((value >> (4 + i)) & 1) != 0 && d.isPresent());
  }
}

void FdcUpd765::resetController() {
  msr_ = kRqm;
  st0_ = st1_ = st2_ = 0;
  statusA_ = 0;
  phase_ = Phase::Command;
  transferActive_ = false;
  sectorRemaining_ = 0;
  commandLength_ = 0;
  resultCount_ = resultNext_ = 0;
  dmaRequest_ = false;
  terminalCount_ = false;
  pollCountdown_ = 0;
  pollDrive_ = 0;
  pollsRemaining_ = kPollsAfterReset;
  lastPresent_ = {};
}

void FdcUpd765::settle() {
  if ((statusA_ & kInterruptPending) != 0 && (dor_ & kDorInterrupts) != 0) {
    if (!interruptRaised_) {
      // Set first: the sink may call straight back into the controller.
      interruptRaised_ = true;
      sink_.raise(interruptNumber_);
    }
  } else {
    interruptRaised_ = false;
  }
  if (eventId_ == 0 && !frozen() && !idle()) {
    eventId_ = scheduler_.schedule(scheduler_.now() + period_, *this, 0);
  }
}

void FdcUpd765::onEvent(MasterTime, std::int32_t) {
  eventId_ = 0;
  if (!frozen()) runPhase();
  settle();
}

// ---- command and result phases ----

namespace {

// Bytes of each command, indexed by the first byte & 0x1F (MT, MF and SK do not matter).
constexpr std::array<std::uint8_t, 32> kCommandLength = {
    1, 1, 9, 3, 2, 9, 9, 2,  // 0x00-0x07
    1, 9, 2, 1, 9, 6, 1, 3,  // 0x08-0x0F
    1, 9, 2, 4, 1, 1, 1, 1,  // 0x10-0x17
    1, 1, 1, 1, 1, 1, 1, 1,  // 0x18-0x1F
};

}  // namespace

void FdcUpd765::commandPhase() {
  if (pollingEnabled()) pollDrives();
  if ((msr_ & kRqm) != 0) return;  // no byte waiting
  msr_ |= kBusy;
  if (commandLength_ < command_.size()) command_[commandLength_++] = data_;
  const unsigned index = command_[0] & 0x1F;
  if (commandLength_ < kCommandLength[index]) {
    msr_ |= kRqm;
    return;
  }
  switch (index) {
    case 0x03:
      phase_ = Phase::Specify;
      break;
    case 0x04:
      phase_ = Phase::SenseDriveStatus;
      break;
    case 0x05:
      phase_ = Phase::WriteData;
      break;
    case 0x06:
      phase_ = Phase::ReadData;
      break;
    case 0x07:
      phase_ = Phase::Recalibrate;
      break;
    case 0x08:
      phase_ = Phase::SenseInterruptStatus;
      break;
    case 0x0A:
      phase_ = Phase::ReadId;
      break;
    case 0x0D:
      phase_ = Phase::FormatTrack;
      break;
    case 0x0F:
      phase_ = Phase::Seek;
      break;
    case 0x13:
      phase_ = Phase::Configure;
      break;
    default:
      phase_ = Phase::Invalid;
      break;
  }
  transferActive_ = false;
  sectorRemaining_ = 0;
  // SENSE INTERRUPT STATUS reports the status left by the command or poll before it.
  if (phase_ != Phase::SenseInterruptStatus) {
    st0_ = commandLength_ > 1 ? static_cast<std::uint8_t>(command_[1] & 7) : 0;
    st1_ = st2_ = 0;
  }
}

void FdcUpd765::pollDrives() {
  if (pollCountdown_ > 0) {
    --pollCountdown_;
    return;
  }
  pollCountdown_ = kPollReload;
  const bool present = drive(pollDrive_).isPresent();
  if (present != lastPresent_[pollDrive_]) {
    lastPresent_[pollDrive_] = present;
    // Ready changed: abnormal termination by polling, reported for this drive.
    st0_ = static_cast<std::uint8_t>(0xC0 | pollDrive_ | (st0_ & 0x1F));
    statusA_ |= kInterruptPending;
  }
  --pollsRemaining_;
  pollDrive_ = (pollDrive_ + 1) & 3;
}

void FdcUpd765::enterResult(std::initializer_list<std::uint8_t> bytes, bool interrupt) {
  resultCount_ = 0;
  resultNext_ = 0;
  for (std::uint8_t b : bytes) {
    if (resultCount_ < results_.size()) results_[resultCount_++] = b;
  }
  phase_ = Phase::Result;
  if (interrupt) statusA_ |= kInterruptPending;
  msr_ &= static_cast<std::uint8_t>(~kNdm);
}

void FdcUpd765::sevenByteResult(std::uint8_t n) {
  enterResult({st0_, st1_, st2_, c_, h_, r_, n}, true);
}

void FdcUpd765::resultPhase() {
  if ((msr_ & kRqm) != 0) return;  // the host has not taken the last byte yet
  if (resultNext_ < resultCount_) {
    data_ = results_[resultNext_++];
    msr_ |= kRqm | kDio;
    return;
  }
  msr_ = static_cast<std::uint8_t>((msr_ & ~(kDio | kBusy)) | kRqm);
  commandLength_ = 0;
  dmaRequest_ = false;
  phase_ = Phase::Command;
}

void FdcUpd765::requestByte() {
  if (dmaMode_) {
    dmaRequest_ = true;
  } else {
    msr_ = static_cast<std::uint8_t>((msr_ & 0x1F) | kRqm | kNdm);
    statusA_ |= kInterruptPending;
  }
}

}  // namespace velbra::logic::hardware
