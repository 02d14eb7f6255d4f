#pragma once
// An address space with devices mounted over closed ranges, open-bus merging and an optional
// access probe.
//
// Lookup goes through a page table built at mount time (256-address pages): a page entirely
// inside one range points at its device; a page no range touches is unmapped; a page split
// between ranges holds a table of its owners, address by address.
//
// Fast paths, each with its reference and the tests that prove them equal:
//   - Memory a device shows is read and written straight (readDirect/writeDirect, and
//     readPlain/plainPage, which leave the open-bus latch to the caller); reference: the
//     device's own read and write. Proof: MappedBus.DirectPagesReadAndWriteTheMemory.
//   - A split page answers from its owners' table (lookup), filled by mount; reference: the
//     binary search over the sorted ranges (search). Proof:
//     MappedBus.LookupAcrossSplitPagesAndManyRanges (bus_test.cpp).

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "contracts/hardware/bus.hpp"

namespace velbra::logic::hardware {

using contracts::hardware::AccessProbe;
using contracts::hardware::BusDevice;
using contracts::hardware::BusValue;

template <class BusKind, int Width>
class MappedBus final : public BusKind {
  // The width is a template argument, so a width outside 1..16 cannot be built at all.
  static_assert(Width >= 1 && Width <= 16, "bus width is 1 to 16 bits");

 public:
  static constexpr std::uint32_t kAddressMask = (1u << Width) - 1;

  MappedBus() { refreshDirect(); }

  // Memory the device shows directly is read and written here, inline; the rest (devices,
  // open bus, the probe) out of line.
  std::uint8_t read(std::uint16_t address) override {
    std::uint8_t value;
    if (readDirect(address, value)) [[likely]] {
      return value;
    }
    return readDevice(static_cast<std::uint16_t>(address & kAddressMask));
  }

  void write(std::uint16_t address, std::uint8_t value) override {
    if (writeDirect(address, value)) [[likely]] {
      return;
    }
    writeDevice(static_cast<std::uint16_t>(address & kAddressMask), value);
  }

  // The halves of read and write, for a caller that times the two paths differently: the
  // direct one answers from memory (false when a device or the probe must see the access);
  // the device one is the rest of read and write.
  bool readDirect(std::uint16_t address, std::uint8_t& value) {
    if (readPlain(address, value)) [[likely]] {
      lastValue_ = value;
      return true;
    }
    return false;
  }
  bool writeDirect(std::uint16_t address, std::uint8_t value) {
    const std::uint32_t at = address & kAddressMask;
    if (std::uint8_t* bytes = directWrite_[at >> kPageShift][at >> kPageShift]) [[likely]] {
      lastValue_ = value;
      bytes[at & kPageMask] = value;
      return true;
    }
    return false;
  }
  // The direct read without the open-bus latch: a look at the memory (the CPU core's, at the
  // code of a loop it runs), or a read whose caller sets the latch itself.
  bool readPlain(std::uint16_t address, std::uint8_t& value) const {
    if (const std::uint8_t* bytes = plainPage(address)) [[likely]] {
      value = bytes[address & kPageMask];
      return true;
    }
    return false;
  }
  // The memory readPlain reads the address's page from (its first byte), or null.
  const std::uint8_t* plainPage(std::uint16_t address) const {
    const std::uint32_t at = address & kAddressMask;
    return directRead_[at >> kPageShift][at >> kPageShift];
  }
  // The memory writeDirect writes the address's page to (its first byte), or null.
  std::uint8_t* writablePage(std::uint16_t address) const {
    const std::uint32_t at = address & kAddressMask;
    return directWrite_[at >> kPageShift][at >> kPageShift];
  }
  std::uint8_t readDevice(std::uint16_t address);
  // The last readDevice was quiet (BusValue::quiet, no probe to tell).
  bool lastReadQuiet() const { return lastQuiet_; }
  void writeDevice(std::uint16_t address, std::uint8_t value);
  // The last writeDevice was quiet (its device called markWriteQuiet, no probe to tell).
  bool lastWriteQuiet() const { return lastWriteQuiet_; }
  // Called by a device from inside its write: the write changed nothing but the device's own
  // registers, as a quiet read (BusValue::quiet): it ran no other device, queued, moved or rang
  // no event and set no line.
  void markWriteQuiet() { lastWriteQuiet_ = true; }
  // The device's promise after a read of `address` (BusDevice::repeatReadsUntil); none while a
  // probe must see every access, nor for open bus.
  std::int64_t repeatReadsUntil(std::uint16_t address) const {
    BusDevice* device = probe_ == nullptr ? lookup(address & kAddressMask) : nullptr;
    return device != nullptr ? device->repeatReadsUntil(address & kAddressMask)
                             : BusDevice::kNoRepeat;
  }

  // Debugger read: no open-bus merge, no side effect, no probe.
  std::uint8_t peek(std::uint16_t address) const {
    address &= kAddressMask;
    BusDevice* device = lookup(address);
    if (device == nullptr) return 0;
    const BusValue v = device->peek(address);
    return static_cast<std::uint8_t>(v.value & v.drivenMask);
  }

  void mount(std::uint16_t first, std::uint16_t last, BusDevice* device) override;
  // Pages a mounted device lets the bus read (and write) straight from memory, skipping the
  // call while no probe is set: for each page the device owns whole, cell [page] of the
  // arrays (one per page of the bus) holds the page's first byte, or null to ask the device.
  // The device keeps the cells current; writeCells may be null for read-only memory.
  void mountDirect(const BusDevice* device, const std::uint8_t* const* readCells,
                   std::uint8_t* const* writeCells);

  // The device owning an address, or null when unmapped.
  BusDevice* deviceAt(std::uint16_t address) const { return lookup(address & kAddressMask); }

  std::uint8_t lastValue() const { return lastValue_; }
  // Called by a device from inside its read: it is a register inside the CPU chip, so the
  // value reaches the CPU but the external data bus (its open-bus value) keeps what it had.
  void keepExternalValue() { keepExternal_ = true; }
  void setLastValue(std::uint8_t value) { lastValue_ = value; }

  AccessProbe* probe() const { return probe_; }
  // A probe sees every access, so it turns the direct pages off while it is set.
  void setProbe(AccessProbe* probe) {
    probe_ = probe;
    refreshDirect();
  }

 private:
  struct Range {
    std::uint32_t first;
    std::uint32_t last;
    BusDevice* device;
  };

  static constexpr int kPageShift = Width > 8 ? 8 : Width;
  static constexpr std::size_t kPageCount = std::size_t{1} << (Width - kPageShift);

  static constexpr std::uint32_t kPageMask = (1u << kPageShift) - 1;

  // A page entry: the device owning the whole page, or null; `split` when ranges share it;
  // the device's direct cells when it gave them.
  // A split page's owners address by address, laid out by rebuildPage.
  using SplitOwners = std::array<BusDevice*, std::size_t{1} << kPageShift>;
  struct Page {
    BusDevice* device = nullptr;
    bool split = false;
    const std::uint8_t* const* directRead = nullptr;
    std::uint8_t* const* directWrite = nullptr;
    const SplitOwners* owners = nullptr;  // set while split
  };

  // A split page (the CPU's $4000-$40FF: the sound unit and pads beside the cartridge)
  // answers from its owners' table: one load instead of a search per device access.
  BusDevice* lookup(std::uint32_t address) const {
    const Page& page = pages_[address >> kPageShift];
    if (!page.split) return page.device;
    return (*page.owners)[address & kPageMask];
  }

  BusDevice* search(std::uint32_t address) const;
  void rebuildPage(std::size_t page);
  void refreshDirect();

  std::array<Page, kPageCount> pages_{};
  // The pages' direct cells as the access path uses them; kNoCells (every cell null) where
  // the page has none and everywhere while a probe is set.
  static constexpr std::array<std::uint8_t*, kPageCount> kNoCells{};
  std::array<const std::uint8_t* const*, kPageCount> directRead_{};
  std::array<std::uint8_t* const*, kPageCount> directWrite_{};
  std::vector<Range> ranges_;
  std::vector<std::unique_ptr<SplitOwners>> splitOwners_;  // the split pages' tables
  std::uint8_t lastValue_ = 0;
  bool keepExternal_ = false;
  bool lastQuiet_ = false;
  // Its own flag: a quiet read a device makes inside its write is not a quiet write.
  bool lastWriteQuiet_ = false;
  AccessProbe* probe_ = nullptr;
};

using CpuBus16 = MappedBus<contracts::hardware::CpuBus, 16>;
using PpuBus14 = MappedBus<contracts::hardware::PpuBus, 14>;
using PpuBus16 = MappedBus<contracts::hardware::PpuBus, 16>;

extern template class MappedBus<contracts::hardware::CpuBus, 16>;
extern template class MappedBus<contracts::hardware::PpuBus, 14>;
extern template class MappedBus<contracts::hardware::PpuBus, 16>;

}  // namespace velbra::logic::hardware
