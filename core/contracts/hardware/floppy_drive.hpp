#pragma once
// A floppy drive as the disk controllers and the media services see it: a disk image held as
// flat bytes, the head position, the motor, the change line, the unsaved range and the faults
// the user injected. The drive knows no recording format.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace velbra::contracts::hardware {

// Faults the user injects from the media panel; controllers read them.
struct FloppyFaults {
  bool noIndex = false;
  bool seekFail = false;
  bool unresponsive = false;
  // Sector numbers counted from 0 over the whole disk in cylinder, head, sector order:
  // (cylinder * heads + head) * sectorsPerTrack + (sector id - 1).
  std::vector<std::int32_t> badSectors;
};

struct DiskGeometry {
  std::uint32_t cylinders = 0;
  std::uint32_t heads = 0;
  std::uint32_t sectorsPerTrack = 0;
  std::uint32_t dataRateKbps = 0;
  bool operator==(const DiskGeometry&) const = default;
};

// Half-open byte range [begin, end); empty when begin >= end.
struct DirtyRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  bool operator==(const DirtyRange&) const = default;
};

// Called with true when the motor starts and false when it stops (the activity lamp).
using FloppyActivityCallback = std::function<void(bool)>;
// Called when the drive receives its first unsaved change since the last write-back.
using FloppyDirtyListener = std::function<void()>;

// None of these operations fails or throws: reads outside the image give 0, writes outside
// it or without a disk are ignored.
class FloppyDrive {
 public:
  virtual ~FloppyDrive() = default;

  virtual bool isPresent() const = 0;
  virtual bool hasDisk() const = 0;
  virtual bool isMotorOn() const = 0;
  virtual void setMotor(bool on) = 0;
  virtual bool isWriteProtected() const = 0;
  virtual bool diskChanged() const = 0;
  virtual void clearDiskChanged() = 0;
  virtual std::int32_t cylinder() const = 0;
  virtual void setCylinder(std::int32_t cylinder) = 0;
  // All zero without a disk.
  virtual DiskGeometry geometry() const = 0;
  virtual std::uint8_t readByte(std::uint64_t offset) const = 0;
  // The controllers' write path: marks the byte dirty, leaves the change count alone.
  virtual void writeByte(std::uint64_t offset, std::uint8_t value) = 0;
  virtual const FloppyFaults& faults() const = 0;
  virtual void insert(std::vector<std::uint8_t> image, bool writeProtected, std::string name) = 0;
  virtual void eject() = 0;
  virtual const std::vector<std::uint8_t>& image() const = 0;
  virtual const std::string& imageName() const = 0;
  virtual bool isDirty() const = 0;
  virtual DirtyRange dirtyRange() const = 0;
  virtual void clearDirty() = 0;
  // Takes over bytes changed outside the program: moves the change count, marks nothing.
  virtual void reloadBytes(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
  // The file manager's block write: moves the change count, raises the change line and marks
  // the range dirty. A block that does not fit completely is ignored.
  virtual void writeBytes(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
  virtual std::uint64_t changeCount() const = 0;
  // Moves with every insert: the disk in the drive is known by this number, not by where its
  // bytes lie in memory (a freed and reallocated image may land at the same address).
  virtual std::uint64_t diskIdentity() const = 0;
  virtual void setDirtyListener(FloppyDirtyListener listener) = 0;
  virtual void setWriteProtected(bool writeProtected) = 0;
  virtual FloppyFaults& faults() = 0;
  // Pulls the disk out while keeping its image; false without a disk.
  virtual bool faultEject() = 0;
  // Puts a fault-ejected disk back; false when none is out.
  virtual bool faultReinsert() = 0;
  virtual bool isFaultEjected() const = 0;
};

// Where a machine reports drive activity (the media service lights the lamp).
class FloppyActivity {
 public:
  virtual ~FloppyActivity() = default;
  virtual void onFloppyActivity(std::uint32_t drive, bool active) = 0;
};

// A machine's drive A as the floppy controllers a cartridge declares reach it: the drive,
// and binding it to the device that drives it.
class FloppyBay {
 public:
  virtual ~FloppyBay() = default;
  virtual FloppyDrive& drive() = 0;
  virtual void attach(const void* owner) = 0;
  virtual void detach(const void* owner) = 0;
};

}  // namespace velbra::contracts::hardware
