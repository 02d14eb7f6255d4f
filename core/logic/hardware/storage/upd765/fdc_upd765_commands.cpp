// Execution handlers of the controller: one step per event.

#include <algorithm>

#include "logic/hardware/storage/upd765/fdc_upd765.hpp"

namespace velbra::logic::hardware {

using contracts::hardware::DiskGeometry;
using contracts::hardware::FloppyDrive;

namespace {

// Status bits.
constexpr std::uint8_t kSt0AbnormalEnd = 0x40;
constexpr std::uint8_t kSt0SeekEnd = 0x20;
constexpr std::uint8_t kSt0EquipmentCheck = 0x10;
constexpr std::uint8_t kSt0Invalid = 0x80;
constexpr std::uint8_t kSt1EndOfCylinder = 0x80;
constexpr std::uint8_t kSt1DataError = 0x20;
constexpr std::uint8_t kSt1NoData = 0x04;
constexpr std::uint8_t kSt1NotWritable = 0x02;
constexpr std::uint8_t kSt1MissingAddressMark = 0x01;
constexpr std::uint8_t kSt2DataErrorInField = 0x20;
constexpr std::uint8_t kSt2WrongCylinder = 0x10;

// Images hold 512-byte sectors; no other size exists on them.
constexpr std::uint64_t kImageSectorBytes = 512;
// FORMAT TRACK takes the four ID bytes of a sector from the host.
constexpr std::uint64_t kIdBytesPerSector = 4;

// 128 << N, clamped to the largest size the chip knows. The shift is clamped first: N comes
// from the host and a large one would shift the bits out of the value.
std::uint64_t sectorSizeFor(std::uint8_t n) {
  return std::uint64_t{128} << std::min<unsigned>(n & 0x3F, 6);
}

bool contains(const std::vector<std::int32_t>& list, std::int64_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

void FdcUpd765::runPhase() {
  switch (phase_) {
    case Phase::Command:
      commandPhase();
      break;
    case Phase::Result:
      resultPhase();
      break;
    case Phase::Specify:
      specify();
      break;
    case Phase::SenseDriveStatus:
      senseDriveStatus();
      break;
    case Phase::WriteData:
      executeWriteData();
      break;
    case Phase::ReadData:
      executeReadData();
      break;
    case Phase::Recalibrate:
      recalibrate();
      break;
    case Phase::SenseInterruptStatus:
      senseInterruptStatus();
      break;
    case Phase::ReadId:
      readId();
      break;
    case Phase::FormatTrack:
      executeFormatTrack();
      break;
    case Phase::Seek:
      seek();
      break;
    case Phase::Configure:
      configure();
      break;
    case Phase::Invalid:
      invalid();
      break;
  }
}

void FdcUpd765::specify() {
  dmaMode_ = (commandByte(2) & 1) == 0;
  enterResult({}, false);
}

void FdcUpd765::configure() {
  config_ = commandByte(2);
  enterResult({}, false);
}

void FdcUpd765::invalid() {
  st0_ |= kSt0Invalid;
  enterResult({st0_}, false);
}

void FdcUpd765::senseInterruptStatus() {
  statusA_ &= static_cast<std::uint8_t>(~kInterruptPending);
  enterResult({st0_, static_cast<std::uint8_t>(selected().cylinder())}, false);
}

void FdcUpd765::senseDriveStatus() {
  const FloppyDrive& d = selected();
  std::uint8_t st3 = 0x20 | 0x08;  // ready, two-sided
  st3 |= static_cast<std::uint8_t>(h_ << 2);
  if (d.cylinder() == 0) st3 |= 0x10;
  if (d.isWriteProtected()) st3 |= 0x40;
  st3 |= static_cast<std::uint8_t>(dor_ & 3);
  enterResult({st3}, false);
}

void FdcUpd765::recalibrate() {
  FloppyDrive& d = selected();
  if (d.faults().seekFail && d.cylinder() != 0) {
    // Track 0 never seen: seek end with equipment check.
    st0_ |= kSt0AbnormalEnd | kSt0SeekEnd | kSt0EquipmentCheck;
  } else {
    // A step pulse with a disk in resets the drive's change line.
    if (d.cylinder() != 0) d.clearDiskChanged();
    d.setCylinder(0);
    st0_ |= kSt0SeekEnd;
    if (!d.isPresent()) st0_ |= kSt0AbnormalEnd;
  }
  enterResult({}, true);
}

void FdcUpd765::seek() {
  FloppyDrive& d = selected();
  const std::int32_t target = commandByte(2);
  if (!d.faults().seekFail && d.cylinder() != target) {
    d.clearDiskChanged();
    d.setCylinder(target);
  }
  // A failing drive leaves the head where it is, but the seek still reports its end.
  st0_ |= kSt0SeekEnd;
  if (!d.isPresent()) st0_ |= kSt0AbnormalEnd;
  enterResult({}, true);
}

bool FdcUpd765::driveReady(const FloppyDrive& d) const {
  const DiskGeometry g = d.geometry();
  return d.hasDisk() && c_ < g.cylinders && h_ < g.heads && d.isMotorOn() &&
         g.dataRateKbps == dataRateKbps_;
}

void FdcUpd765::readId() {
  const FloppyDrive& d = selected();
  if (d.faults().noIndex) return;  // waits for an index hole that never comes
  if (driveReady(d)) {
    c_ = static_cast<std::uint8_t>(d.cylinder());
    h_ = static_cast<std::uint8_t>(commandByte(1) >> 2);
    if (r_ == 0 || r_ >= d.geometry().sectorsPerTrack) r_ = 1;
    sectorSize_ = kImageSectorBytes;
  } else {
    st1_ |= kSt1MissingAddressMark;
    st0_ |= kSt0AbnormalEnd;
  }
  enterResult({st0_, st1_, st2_, c_, h_, r_, 2}, true);
}

bool FdcUpd765::startSector(bool forRead) {
  if (!transferActive_) {
    c_ = commandByte(2);
    h_ = commandByte(3);
    r_ = commandByte(4);
    sectorSize_ = sectorSizeFor(commandByte(5));
  } else if (r_ == commandByte(6)) {
    const bool multiTrack = (commandByte(0) & 0x80) != 0;
    if (multiTrack && h_ == 0) {
      h_ = 1;
      r_ = 1;
    } else if (!(dmaMode_ && terminalCount_)) {
      // Ran past the last sector without the host ending the transfer.
      st1_ |= kSt1EndOfCylinder;
      st0_ |= kSt0AbnormalEnd;
      sevenByteResult(transferSizeCode());
      return false;
    } else {
      c_ = static_cast<std::uint8_t>(c_ + 1);
      h_ ^= 1;
      r_ = 1;
    }
  } else {
    r_ = static_cast<std::uint8_t>(r_ + 1);
  }

  if (dmaMode_ && terminalCount_) {
    sevenByteResult(transferSizeCode());
    terminalCount_ = false;
    return false;
  }

  const FloppyDrive& d = selected();
  const DiskGeometry g = d.geometry();
  bool failed = true;
  if (!driveReady(d)) {
    st1_ |= kSt1MissingAddressMark;
    st0_ |= kSt0AbnormalEnd;
  } else if (d.cylinder() != c_) {
    st1_ |= kSt1NoData;
    st2_ |= kSt2WrongCylinder;
    st0_ |= kSt0AbnormalEnd;
  } else if (r_ == 0 || r_ > g.sectorsPerTrack || sectorSize_ != kImageSectorBytes) {
    st1_ |= kSt1NoData;
    st0_ |= kSt0AbnormalEnd;
  } else {
    failed = false;
  }
  if (failed) {
    sevenByteResult(transferSizeCode());
    return false;
  }

  const std::int64_t sector =
      std::int64_t{r_} + (std::int64_t{c_} * g.heads + h_) * g.sectorsPerTrack - 1;
  if (forRead && contains(d.faults().badSectors, sector)) {
    st2_ |= kSt2DataErrorInField;
    st1_ |= kSt1DataError;
    st0_ |= kSt0AbnormalEnd;
    sevenByteResult(transferSizeCode());
    return false;
  }
  sectorRemaining_ = sectorSize_;
  imageOffset_ = sectorSize_ * static_cast<std::uint64_t>(sector);
  transferActive_ = true;
  return true;
}

void FdcUpd765::executeReadData() {
  FloppyDrive& d = selected();
  if (d.faults().noIndex || (msr_ & kRqm) != 0 || dmaRequest_) return;
  if (sectorRemaining_ == 0 && !startSector(true)) return;
  data_ = d.readByte(imageOffset_);
  ++imageOffset_;
  --sectorRemaining_;
  if (dmaMode_) {
    dmaRequest_ = true;
  } else {
    // Every byte interrupts in non-DMA mode.
    msr_ |= kRqm | kDio | kNdm;
    statusA_ |= kInterruptPending;
  }
}

void FdcUpd765::executeWriteData() {
  FloppyDrive& d = selected();
  if (d.faults().noIndex) return;
  if (d.isWriteProtected()) {
    st1_ |= kSt1NotWritable;
    st0_ |= kSt0AbnormalEnd;
    sevenByteResult(transferSizeCode());
    return;
  }
  if ((msr_ & kRqm) != 0 || dmaRequest_) return;
  if (sectorRemaining_ > 0) {
    d.writeByte(imageOffset_, data_);
    ++imageOffset_;
    --sectorRemaining_;
  } else if (!startSector(false)) {
    return;
  }
  if (sectorRemaining_ > 0) requestByte();
}

void FdcUpd765::writeFormatByte() {
  // The track's bounds hold even when the host asks for more or larger sectors than the
  // image's track has room for: the rest of the image is never touched.
  if (imageOffset_ >= formatTrackBegin_ && imageOffset_ < formatTrackEnd_) {
    selected().writeByte(imageOffset_, commandByte(5));
  }
  ++imageOffset_;
  --sectorRemaining_;
}

void FdcUpd765::executeFormatTrack() {
  FloppyDrive& d = selected();
  const std::uint8_t sizeCode = commandByte(2);
  if (d.faults().noIndex) return;
  if (d.isWriteProtected()) {
    st1_ |= kSt1NotWritable;
    st0_ |= kSt0AbnormalEnd;
    sevenByteResult(sizeCode);
    return;
  }
  if ((msr_ & kRqm) != 0 || dmaRequest_) return;

  if (sectorRemaining_ > 0) {
    writeFormatByte();
  } else {
    if (transferActive_) {
      // Compared before narrowing, so a count of 255 still ends.
      const unsigned next = r_ + 1u;
      r_ = static_cast<std::uint8_t>(next);
      if (next > commandByte(3)) {
        sevenByteResult(sizeCode);
        terminalCount_ = false;
        return;
      }
    } else {
      c_ = static_cast<std::uint8_t>(d.cylinder());
      h_ = static_cast<std::uint8_t>(commandByte(1) >> 2);
      r_ = 1;
      sectorSize_ = sectorSizeFor(sizeCode);
      const DiskGeometry g = d.geometry();
      formatTrackBegin_ = formatTrackEnd_ = 0;
      if (c_ < g.cylinders && h_ < g.heads) {
        const std::uint64_t trackBytes = std::uint64_t{g.sectorsPerTrack} * kImageSectorBytes;
        formatTrackBegin_ = (std::uint64_t{c_} * g.heads + h_) * trackBytes;
        formatTrackEnd_ = formatTrackBegin_ + trackBytes;
      }
      transferActive_ = true;
    }
    sectorRemaining_ = sectorSize_;
    // Sectors follow each other from the start of the track; with 512-byte sectors this is
    // the sector's place in the image.
    imageOffset_ = formatTrackBegin_ + (std::uint64_t{r_} - 1) * sectorSize_;
  }
  if (sectorRemaining_ > sectorSize_ - kIdBytesPerSector) requestByte();
}

}  // namespace velbra::logic::hardware
