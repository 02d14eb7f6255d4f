// Soft switches, stepping, the motor timer and image synchronisation. disk2_tracks.cpp holds the
// track caches, the two read/write paths and the write-back into the image.

#include "logic/hardware/storage/disk2/disk2.hpp"

#include <algorithm>
#include <cmath>

namespace velbra::logic::hardware {

using contracts::hardware::BusValue;
using contracts::hardware::kUndriven;

// A bit length that is not above 0 becomes 1.0, since read() divides by it.
Disk2::Disk2(contracts::hardware::Scheduler& scheduler, double clocksPerBit,
             std::uint64_t motorOffDelay, FormatDetector formatDetector)
    : scheduler_(scheduler),
      clocksPerBit_(clocksPerBit > 0 ? clocksPerBit : 1.0),
      motorOffDelay_(motorOffDelay),
      formatDetector_(formatDetector) {}

Disk2::~Disk2() {
  if (eventId_ != 0) scheduler_.cancel(eventId_);
}

// Only the lowest bit of the drive number counts. An empty vector means that the track is not
// cached.
std::size_t Disk2::cachedTracks(std::uint32_t drive) const {
  std::size_t count = 0;
  for (const auto& t : drives_[drive & 1].bitTracks) count += t.empty() ? 0 : 1;
  for (const auto& t : drives_[drive & 1].nibbleTracks) count += t.empty() ? 0 : 1;
  return count;
}

bool Disk2::writeProtected(const DriveState& d) const {
  return hasDisk(d) && (d.drive->isWriteProtected() || (d.format.valid && d.format.locked));
}

bool Disk2::usesBitLevel(const DriveState& d) const {
  return d.format.valid &&
         (d.format.layout.kind == diskimage::FloppyLayout::kWozImage || d.format.bitLevel);
}

// The head moves in half tracks. A WOZ image is indexed by that position directly, other formats
// by whole track: position 7 is track 3.
std::uint32_t Disk2::trackIndex(const DriveState& d) const {
  const bool woz = d.format.valid && d.format.layout.kind == diskimage::FloppyLayout::kWozImage;
  return woz ? d.headPosition : d.headPosition / 2;
}

// The state must not be 0, because the shifts and XORs would then return 0 for good.
std::uint32_t Disk2::nextNoise() {
  std::uint32_t x = noiseState_;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  noiseState_ = x;
  return x;
}

BusValue Disk2::latch() const {
  return contracts::hardware::driven(q7_ ? writeLatch_ : readLatch_);
}

void Disk2::clearReadLogic() {
  readShift_ = 0;
  latchHold_ = 0;
  bitWindow_ = 0;
}

// Swapping with an empty vector releases the memory as well. Since trackWritten is cleared too,
// changes that are to be kept need writeBack first.
void Disk2::dropCaches(DriveState& d) {
  for (auto& t : d.bitTracks) std::vector<std::uint8_t>().swap(t);
  for (auto& t : d.nibbleTracks) std::vector<std::uint8_t>().swap(t);
  d.nibblePosition = 0;
  d.nibbleTrack = -1;
  d.lastAccessClock = scheduler_.now();
  d.trackWritten = false;
  d.lastReadValid = false;
}

// Detects a changed disk and rebuilds the format and caches. While q7_ is set, a new change count
// alone is ignored, so the track being written keeps its cache; the count is compared again on the
// first access with q7_ off.
void Disk2::synchronise(DriveState& d) {
  const bool disk = hasDisk(d);
  const std::uint64_t identity = d.drive ? d.drive->diskIdentity() : 0;
  const std::uint64_t size = disk ? d.drive->image().size() : 0;
  const std::uint64_t changes = d.drive ? d.drive->changeCount() : 0;
  if (d.seenValid && identity == d.seenIdentity && size == d.seenImageSize &&
      disk == d.seenHasDisk && (changes == d.seenChangeCount || q7_)) {
    return;
  }
  d.seenValid = true;
  d.seenIdentity = identity;
  d.seenImageSize = size;
  d.seenHasDisk = disk;
  d.seenChangeCount = changes;

  d.format = TrackFormat{};
  d.woz.reset();
  if (disk && formatDetector_) {
    const std::span<const std::uint8_t> image(d.drive->image());
    if (auto layout = formatDetector_(image)) {
      d.format.layout = *layout;
      d.format.bitLevel = layout->pyramidFormat != 0;
      d.format.locked = layout->writeProtected != 0;
      d.format.valid = true;
      if (layout->kind == diskimage::FloppyLayout::kWozImage) {
        d.woz = diskimage::readWoz(image);
        // A WOZ image that cannot be read is treated like one of unknown format.
        if (!d.woz) d.format.valid = false;
      }
    }
  }
  dropCaches(d);
  clearReadLogic();
}

void Disk2::updateMotors() {
  if (drives_[0].drive) drives_[0].drive->setMotor(motorOn_ && selectedDrive_ == 0);
  if (drives_[1].drive) drives_[1].drive->setMotor(motorOn_ && selectedDrive_ == 1);
}

// Only the phases next to the head position pull. At position 5 these are phases 2 and 0: with
// phase 2 alone on, the head goes to 6. Both or neither on leave it where it is.
void Disk2::step() {
  DriveState& d = selected();
  const std::uint32_t p = d.headPosition;
  const int up = (phases_ >> ((p + 1) & 3)) & 1;
  const int down = (phases_ >> ((p + 3) & 3)) & 1;
  const int direction = up - down;
  if (direction == 0) return;
  const auto next = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(static_cast<std::int64_t>(p) + direction, 0, kMaxHeadPosition));
  if (next == p) return;
  d.headPosition = next;
  if (d.drive) d.drive->setCylinder(static_cast<std::int32_t>(next / 2));
}

BusValue Disk2::read(std::uint8_t offset) {
  offset &= 0x0F;
  DriveState& d = selected();
  synchronise(d);
  // The bit stream is brought up to the present before the access changes any switch, so the time
  // already past runs under the old settings.
  if (usesBitLevel(d)) runBits(d, scheduler_.now());
  const bool even = (offset & 1) == 0;
  switch (offset) {
    case 8:
      // The motor stops only after the delay, and further accesses do not extend a timer already
      // running.
      if (motorOn_ && eventId_ == 0) {
        eventId_ = scheduler_.schedule(
            scheduler_.now() + static_cast<contracts::hardware::MasterTime>(motorOffDelay_), *this,
            0);
      }
      return latch();
    case 9:
      if (eventId_ != 0) {
        scheduler_.cancel(eventId_);
        eventId_ = 0;
      }
      motorOn_ = true;
      updateMotors();
      return kUndriven;
    case 10:
    case 11:
      selectedDrive_ = offset - 10u;
      // The newly selected drive gets its bit position from the present clock, not from the time
      // it was last used.
      selected().bitPosition =
          static_cast<std::int64_t>(static_cast<double>(scheduler_.now()) / clocksPerBit_);
      updateMotors();
      return even ? latch() : kUndriven;
    case 12:
      q6_ = false;
      if (!usesBitLevel(d)) nibbleAccess(d);
      return latch();
    case 13:
      q6_ = true;
      if (motorOn_ && present(d)) {
        // The read latch reports write protection, and the shift state is cleared so that no
        // earlier bits mix into it.
        readLatch_ = writeProtected(d) ? 0xFF : 0x00;
        readShift_ = 0;
        latchHold_ = 0;
      }
      return kUndriven;
    case 14: {
      // q7_ stayed set during the synchronise above, so a changed count alone has not dropped the
      // written track before it is saved here.
      const bool wasWriting = q7_;
      q7_ = false;
      if (wasWriting) writeBack(d);
      return latch();
    }
    case 15:
      // Only the change from reading to writing clears the mark; repeating the access while
      // writing must not forget data not yet saved.
      if (!q7_) d.trackWritten = false;
      q7_ = true;
      return kUndriven;
    default: {  // stepper phases
      // Offset 5 switches phase 2 on and offset 4 switches it off.
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << (offset / 2));
      phases_ = static_cast<std::uint8_t>(even ? (phases_ & ~bit) : (phases_ | bit));
      step();
      return even ? latch() : kUndriven;
    }
  }
}

void Disk2::write(std::uint8_t offset, std::uint8_t value) {
  offset &= 0x0F;
  // Only the two latch-loading switches use the value; everything else is the read access.
  if (offset == 13 && q7_) {
    DriveState& d = selected();
    synchronise(d);
    if (usesBitLevel(d)) runBits(d, scheduler_.now());
    // Handled apart from read(), whose case 13 would overwrite the read latch with the protection
    // status.
    q6_ = true;
    writeLatch_ = writeShift_ = value;
    return;
  }
  read(offset);
  // The latch loads only with both switches set, and read() has just set q7_.
  if (offset == 15 && q6_) writeLatch_ = writeShift_ = value;
}

void Disk2::attachDrive(contracts::hardware::FloppyDrive* drive, std::uint32_t index) {
  if (index > 1) return;
  DriveState& d = drives_[index];
  d.drive = drive;
  // Makes the next synchronise detect the format afresh, even if the disk looks the same.
  d.seenValid = false;
  d.format.valid = false;
  d.woz.reset();
  dropCaches(d);
}

void Disk2::reset(bool hard) {
  if (eventId_ != 0) {
    scheduler_.cancel(eventId_);
    eventId_ = 0;
  }
  // A track still being written reaches the image before the caches go.
  for (DriveState& d : drives_) {
    if (d.trackWritten) writeBack(d);
  }
  phases_ = 0;
  motorOn_ = false;
  selectedDrive_ = 0;
  q6_ = q7_ = false;
  writeLatch_ = 0;
  readLatch_ = 0;
  for (DriveState& d : drives_) {
    d.bitPosition = 0;
    dropCaches(d);
    // A soft reset leaves the head where it was.
    if (hard) d.headPosition = 0;
  }
  clearReadLogic();
  updateMotors();
  for (DriveState& d : drives_) {
    if (d.drive) d.drive->setCylinder(static_cast<std::int32_t>(d.headPosition / 2));
  }
}

void Disk2::onEvent(contracts::hardware::MasterTime /*time*/, std::int32_t /*tag*/) {
  eventId_ = 0;
  DriveState& current = selected();
  // Must come before motorOn_ is cleared, so that the last bits still pass with the motor running.
  if (usesBitLevel(current)) runBits(current, scheduler_.now());
  motorOn_ = false;
  updateMotors();
  for (DriveState& d : drives_) {
    // Saving comes before dropCaches, which would discard the written track.
    if (d.trackWritten) writeBack(d);
    dropCaches(d);
  }
  clearReadLogic();
}

}  // namespace velbra::logic::hardware
