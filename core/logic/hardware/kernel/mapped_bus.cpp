/*
 * Serves the bus accesses that direct memory cannot answer, and builds the tables that all
 * accesses go through. A mount checks its range, inserts it into the sorted list, rebuilds the
 * pages it touches and refreshes the direct cells used by the inline paths. Device reads and
 * writes then find their owner through the page table and keep the open-bus latch and the quiet
 * flags. Direct memory must be given after its device is mounted, because only pages the device
 * already owns receive it.
 */
#include "logic/hardware/kernel/mapped_bus.hpp"

#include <algorithm>

#include "shared/core_error.hpp"
#include "shared/hex.hpp"

namespace velbra::logic::hardware {

using shared::hexAddress;

template <class BusKind, int Width>
BusDevice* MappedBus<BusKind, Width>::search(std::uint32_t address) const {
  // Last range whose first is <= address.
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), address,
                             [](std::uint32_t a, const Range& r) { return a < r.first; });
  // Every range starts above the address, so there is none to step back to.
  if (it == ranges_.begin()) return nullptr;
  --it;
  // The address may lie in the gap behind that range: with 0000-1FFF and 4000-4017 mounted, 3000
  // finds the first range but is past its end.
  return address <= it->last ? it->device : nullptr;
}

template <class BusKind, int Width>
std::uint8_t MappedBus<BusKind, Width>::readDevice(std::uint16_t address) {
  address &= kAddressMask;
  BusDevice* device = lookup(address);
  if (device == nullptr) {
    lastQuiet_ = false;
    return lastValue_;
  }
  const BusValue v = device->read(address);
  lastQuiet_ = v.quiet && probe_ == nullptr;
  // Undriven bits come from the latch: value 01 with driven mask 1F over a latch of 40 gives 41.
  const auto value =
      static_cast<std::uint8_t>((v.value & v.drivenMask) | (~v.drivenMask & lastValue_));
  if (!keepExternal_) [[likely]] {
    lastValue_ = value;
  } else {
    // The device asks for this during its read, and it holds for that one read only.
    keepExternal_ = false;
  }
  if (probe_ != nullptr) probe_->onAccess(contracts::hardware::kAccessRead, address, value);
  return value;
}

template <class BusKind, int Width>
void MappedBus<BusKind, Width>::writeDevice(std::uint16_t address, std::uint8_t value) {
  address &= kAddressMask;
  lastValue_ = value;
  // Cleared before the call, since the device sets it from inside its write.
  lastWriteQuiet_ = false;
  if (BusDevice* device = lookup(address)) device->write(address, value);
  if (probe_ != nullptr) {
    lastWriteQuiet_ = false;
    probe_->onAccess(contracts::hardware::kAccessWrite, address, value);
  }
}

template <class BusKind, int Width>
void MappedBus<BusKind, Width>::rebuildPage(std::size_t page) {
  const std::uint32_t first = static_cast<std::uint32_t>(page) << kPageShift;
  const std::uint32_t last = first + (1u << kPageShift) - 1;
  int touching = 0;
  const Range* only = nullptr;
  for (const Range& r : ranges_) {
    if (r.last < first || r.first > last) continue;
    ++touching;
    only = &r;
  }
  if (touching == 0) {
    pages_[page] = Page{};
  } else if (touching == 1 && only->first <= first && only->last >= last) {
    // A page owned whole needs no table. A single range that covers only part of it takes the
    // split branch below.
    pages_[page] = Page{only->device, false};
  } else {
    // A page split before keeps its table: only a mount changes it, and mounts only add.
    const SplitOwners* kept = pages_[page].owners;
    if (kept == nullptr) {
      splitOwners_.push_back(std::make_unique<SplitOwners>());
      kept = splitOwners_.back().get();
    }
    auto& owners = const_cast<SplitOwners&>(*kept);
    // Addresses in no range get null here, which later reads as open bus.
    for (std::uint32_t i = 0; i < owners.size(); ++i) owners[i] = search(first + i);
    pages_[page] = Page{nullptr, true, nullptr, nullptr, kept};
  }
}

template <class BusKind, int Width>
void MappedBus<BusKind, Width>::mount(std::uint16_t first, std::uint16_t last, BusDevice* device) {
  if (first > last) {
    throw shared::CoreError("hardware.busRangeInvalid", "总线地址范围的起点 " + hexAddress(first) +
                                                            " 大于终点 " + hexAddress(last));
  }
  if (last > kAddressMask) {
    throw shared::CoreError("hardware.busRangeInvalid",
                            "总线地址范围 " + hexAddress(first) + "-" + hexAddress(last) +
                                " 超出总线的地址宽度（最大 " + hexAddress(kAddressMask) + "）");
  }
  // The ranges are sorted and never overlap, so only the neighbours on either side of the
  // insertion point can conflict.
  const auto at = std::upper_bound(ranges_.begin(), ranges_.end(), std::uint32_t{first},
                                   [](std::uint32_t a, const Range& r) { return a < r.first; });
  auto conflict = [&](const Range& other) {
    throw shared::CoreError("hardware.busRangeConflict", "总线地址范围 " + hexAddress(first) + "-" +
                                                             hexAddress(last) + " 与已挂载的 " +
                                                             hexAddress(other.first) + "-" +
                                                             hexAddress(other.last) + " 重叠");
  };
  if (at != ranges_.begin()) {
    const Range& before = *(at - 1);
    if (before.first <= last && before.last >= first) conflict(before);
  }
  if (at != ranges_.end() && at->first <= last && at->last >= first) conflict(*at);
  // All checks throw before this point, so a refused mount leaves the bus unchanged.
  ranges_.insert(at, Range{first, last, device});

  for (std::size_t page = first >> kPageShift; page <= (last >> kPageShift); ++page) {
    rebuildPage(page);
  }
  refreshDirect();
}

template <class BusKind, int Width>
void MappedBus<BusKind, Width>::mountDirect(const BusDevice* device,
                                            const std::uint8_t* const* readCells,
                                            std::uint8_t* const* writeCells) {
  for (Page& page : pages_) {
    if (page.split || page.device == nullptr || page.device != device) continue;
    // The array is kept, not the cells' contents, so a device can switch memory by changing a cell
    // without calling the bus.
    page.directRead = readCells;
    page.directWrite = writeCells;
  }
  refreshDirect();
}

template <class BusKind, int Width>
void MappedBus<BusKind, Width>::refreshDirect() {
  for (std::size_t page = 0; page < kPageCount; ++page) {
    const Page& p = pages_[page];
    // The shared null cells stand in for a missing array, so the inline path tests only the cell
    // and then falls through to the device.
    directRead_[page] =
        probe_ == nullptr && p.directRead != nullptr ? p.directRead : kNoCells.data();
    directWrite_[page] =
        probe_ == nullptr && p.directWrite != nullptr ? p.directWrite : kNoCells.data();
  }
}

// The member templates are defined in this source, so another bus kind or width needs its own
// instantiation here.
template class MappedBus<contracts::hardware::CpuBus, 16>;
template class MappedBus<contracts::hardware::PpuBus, 14>;
template class MappedBus<contracts::hardware::PpuBus, 16>;

}  // namespace velbra::logic::hardware
