// The chip on the machine's buses: one table load per access decides between a routed device,
// a declared register and a bank window. Registers, tables, circuits, nametables, the A12
// filter and the debugger's description of an address.

#include <algorithm>
#include <limits>

#include "infra/mappers/chip/mapper_chip.hpp"

namespace velbra::infra::mappers {

namespace hw = contracts::hardware;
namespace mp = contracts::mappers;

namespace {

// The byte a window shows at an address. A mirrored small ROM (16 KiB in a 32 KiB window) wraps
// on every other access, so a power-of-two size wraps with a mask rather than a division.
template <typename Window>
inline std::uint64_t windowPosition(const Window& w, std::uint16_t address) {
  std::uint64_t position = w.offset + static_cast<std::uint16_t>(address - w.start);
  if (position >= w.size) position = w.sizeMask != 0 ? position & w.sizeMask : position % w.size;
  return position;
}

// Whether a rise in the frame at CPU cycle `cycle` only counts a line: below the last line, not
// onto the compare line, and within the window after the stamp. Every other rise is the script's.
inline bool onlyCountsLine(const mp::ScriptBindings::LineCounter& c, std::uint32_t line,
                           std::uint32_t compare, std::uint32_t stamp, std::uint32_t cycle) {
  return line < c.last && line + 1 != compare && cycle - stamp < c.within;
}

}  // namespace

// --- sides --------------------------------------------------------------------------------

template <bool Ppu>
hw::BusValue MapperChip::Side<Ppu>::read(std::uint16_t address) {
  return chip_->busRead<Ppu>(address, true);
}

template <bool Ppu>
hw::BusValue MapperChip::Side<Ppu>::peek(std::uint16_t address) {
  return chip_->busRead<Ppu>(address, false);
}

template <bool Ppu>
void MapperChip::Side<Ppu>::write(std::uint16_t address, std::uint8_t value) {
  chip_->busWrite<Ppu>(address, value);
}

template class MapperChip::Side<false>;
template class MapperChip::Side<true>;

template <bool Ppu>
hw::BusValue MapperChip::busRead(std::uint16_t address, bool sideEffects) {
  if constexpr (Ppu) {
    if (address > 0x1FFF) {
      const auto byte = nametableByte(address);
      return byte ? hw::driven(*byte) : hw::kUndriven;
    }
    if (circuitsRemapPpu_ || circuitsSupplyVideo_) {
      std::uint8_t byte = 0;
      if (circuitStep(address, byte)) return hw::driven(byte);
    }
  }
  const AddressSlot& slot = Ppu ? ppuMap_[address] : cpuMap_[address];
  if (slot.device() >= 0 || slot.readHandled != 0) [[unlikely]] {
    return registerRead<Ppu>(address, slot, sideEffects);
  }
  if (slot.window() < 0) return hw::kUndriven;
  const WindowBinding& w = windows_[static_cast<std::size_t>(slot.window())];
  if (!w.answers) return hw::kUndriven;
  return hw::driven(w.data[windowPosition(w, address)]);
}

template <bool Ppu>
hw::BusValue MapperChip::registerRead(std::uint16_t address, const AddressSlot& slot,
                                      bool sideEffects) {
  if (slot.device() >= 0) return routeRead(address, slot, sideEffects);
  const RegisterBinding& r = registers_[static_cast<std::size_t>(slot.reg())];
  hw::BusValue result = hw::kUndriven;
  switch (r.readKind) {
    case ReadKind::kScript:
      if (sideEffects) {
        std::optional<std::uint8_t> byte;
        const ScriptBus bus = Ppu ? ScriptBus::ppu : ScriptBus::cpu;
        guarded("read", [&] { byte = script_->read(bus, address); });
        if (byte) result = hw::driven(*byte);
      }
      break;
    case ReadKind::kValue:
      result = hw::driven(r.readValue);
      break;
    case ReadKind::kState:
      result = hw::driven(
          static_cast<std::uint8_t>(stateValues_[static_cast<std::size_t>(r.readState)]));
      break;
    case ReadKind::kNone:
    case ReadKind::kOpen:
      break;
  }
  if (r.releaseIrq && sideEffects) irqMixer_.set(scriptIrqSource_, false);
  return result;
}

hw::BusValue MapperChip::routeRead(std::uint16_t address, const AddressSlot& slot,
                                   bool sideEffects) {
  DeviceRoute& route = deviceRoutes_[static_cast<std::size_t>(slot.device())];
  for (const RouteEntry& entry : route.entries) {
    if ((address & entry.mask) == entry.address && !entry.read.empty()) {
      return hw::driven(route.device->read(entry.read, sideEffects));
    }
  }
  return hw::kUndriven;
}

void MapperChip::routeWrite(std::uint16_t address, std::uint8_t value, const AddressSlot& slot) {
  DeviceRoute& route = deviceRoutes_[static_cast<std::size_t>(slot.device())];
  for (const RouteEntry& entry : route.entries) {
    if ((address & entry.mask) == entry.address && !entry.write.empty()) {
      route.device->write(entry.write, value);
      return;
    }
  }
}

template <bool Ppu>
void MapperChip::busWrite(std::uint16_t address, std::uint8_t value) {
  if constexpr (Ppu) {
    if (address > 0x1FFF) {
      nametableWrite(address, value);
      return;
    }
  }
  const AddressSlot& slot = Ppu ? ppuMap_[address] : cpuMap_[address];
  if (slot.device() >= 0) {
    routeWrite(address, value, slot);
    return;
  }
  if (slot.writeHandled != 0) {
    registerWrite<Ppu>(address, value, slot);
    return;
  }
  if (slot.window() < 0) return;
  const WindowBinding& w = windows_[static_cast<std::size_t>(slot.window())];
  if (w.takesWrites) w.data[windowPosition(w, address)] = value;
}

hw::WriteReach MapperChip::cpuWriteReach(std::uint16_t address, std::uint8_t value) const {
  if (!ppuReadsOnlyStorage_) return hw::WriteReach::kPicture;
  const AddressSlot& slot = cpuMap_[address];
  if (slot.device() >= 0) return hw::WriteReach::kPicture;
  if (slot.writeHandled != 0) {
    // As registerWrite decides.
    const RegisterBinding& r = registers_[static_cast<std::size_t>(slot.reg())];
    // The script's write catches the picture up itself before it changes what the PPU sees.
    if (r.circuit < 0 && r.writeScript && script_ && scriptWriteAnnouncesPicture()) {
      return hw::WriteReach::kProgram;
    }
    if (r.circuit < 0 || (script_ && script_->hasCircuit())) return hw::WriteReach::kPicture;
    if (busConflict_ && slot.window() >= 0) {
      const WindowBinding& w = windows_[static_cast<std::size_t>(slot.window())];
      if (w.showsRom) value &= w.data[windowPosition(w, address)];
    }
    const CircuitBinding& binding = circuits_[static_cast<std::size_t>(r.circuit)];
    const hw::WriteReach reach = binding.circuit->writeReach(address, value);
    if (reach == hw::WriteReach::kProgram && !binding.programOnCpu) return hw::WriteReach::kPicture;
    return reach;
  }
  if (slot.window() < 0) return hw::WriteReach::kNothing;
  const WindowBinding& w = windows_[static_cast<std::size_t>(slot.window())];
  if (!w.takesWrites) return hw::WriteReach::kNothing;
  return ppuMaySee_[w.storage] != 0 ? hw::WriteReach::kPicture : hw::WriteReach::kNothing;
}

template <bool Ppu>
void MapperChip::registerWrite(std::uint16_t address, std::uint8_t value, const AddressSlot& slot) {
  const RegisterBinding& r = registers_[static_cast<std::size_t>(slot.reg())];
  if (!Ppu && busConflict_ && slot.window() >= 0) {
    const WindowBinding& w = windows_[static_cast<std::size_t>(slot.window())];
    if (w.showsRom) value &= w.data[windowPosition(w, address)];
  }
  if (r.circuit >= 0) {
    CircuitBinding& binding = circuits_[static_cast<std::size_t>(r.circuit)];
    // A write that moves no bank (an IRQ acknowledge, a serial shift) needs no re-read.
    const hw::WriteReach reach = binding.circuit->writeReach(address, value);
    binding.circuit->writeRegister(address, value);
    if (reach != hw::WriteReach::kNothing && reach != hw::WriteReach::kCounter) {
      applyCircuit(binding);
    }
    if (script_ && script_->hasCircuit())
      guarded("onCircuit", [&] { script_->onCircuit(binding.id); });
    return;
  }
  if (r.writeScript) {
    const ScriptBus bus = Ppu ? ScriptBus::ppu : ScriptBus::cpu;
    struct Announcing {
      bool& flag;
      ~Announcing() { flag = false; }
    } announcing{announcePicture_};
    announcePicture_ = !Ppu && scriptWriteAnnouncesPicture();
    guarded("write", [&] { script_->write(bus, address, value); });
    return;
  }
  if (r.state >= 0) setStateMasked(static_cast<std::size_t>(r.state), value);
  for (const BankAction& bank : r.banks) {
    mapBank(windows_[bank.window], (std::uint32_t{value} >> bank.shift) & bank.mask);
  }
  if (r.update >= 0) {
    const auto result = lookupTable(tables_[static_cast<std::size_t>(r.update)], address, value);
    if (result && r.into >= 0) setStateMasked(static_cast<std::size_t>(r.into), *result);
  }
}

void MapperChip::setStateMasked(std::size_t state, std::uint32_t value) {
  stateValues_[state] = value & stateMasks_[state];
}

// --- tables -------------------------------------------------------------------------------

std::optional<std::uint32_t> MapperChip::lookupTable(TableCache& table, std::uint16_t address,
                                                     std::uint8_t data) {
  std::array<std::uint32_t, 8> values{};
  std::size_t count = 0;
  std::uint32_t index = 0;
  for (const TableSource& source : table.sources) {
    std::uint32_t value = 0;
    switch (source.kind) {
      case mp::IndexSourceKind::kState:
        value = stateValues_[static_cast<std::size_t>(source.state)];
        break;
      case mp::IndexSourceKind::kAddress:
        value = std::uint32_t{address} >> source.shift;
        break;
      case mp::IndexSourceKind::kData:
        value = std::uint32_t{data} >> source.shift;
        break;
      case mp::IndexSourceKind::kTape:
        value = tapeLine_ != nullptr && tapeLine_->readLevel() ? 1 : 0;
        break;
    }
    const std::uint32_t bits = std::min<std::uint32_t>(source.bits, 31);
    value &= (std::uint32_t{1} << bits) - 1;
    index = (index << bits) | value;
    if (count < values.size()) values[count++] = value;
  }
  index &= static_cast<std::uint32_t>(table.values.size() - 1);
  if (table.known[index] != 0) return table.values[index];
  std::uint32_t result = 0;
  const bool ran = guarded("table", [&] {
    result = script_->table(table.id, std::span<const std::uint32_t>(values.data(), count));
  });
  if (!ran) return std::nullopt;
  table.values[index] = result & table.mask;
  table.known[index] = 1;
  return table.values[index];
}

// --- circuits -----------------------------------------------------------------------------

bool MapperChip::circuitStep(std::uint16_t& address, std::uint8_t& byte) {
  if (circuitsRemapPpu_) {
    for (CircuitBinding& binding : circuits_) {
      address =
          static_cast<std::uint16_t>(binding.circuit->translatePatternAddress(address) & 0x1FFF);
    }
  }
  if (circuitsSupplyVideo_) {
    for (CircuitBinding& binding : circuits_) {
      CircuitVideo video(*this, binding.patternRam);
      if (const auto supplied = binding.circuit->readPpu(address, video)) {
        byte = *supplied;
        return true;
      }
    }
  }
  return false;
}

void MapperChip::applyCircuit(CircuitBinding& binding) {
  hw::MapperCircuit& circuit = *binding.circuit;
  // A window whose bank stays keeps its published pages, so a write that moves nothing (an
  // IRQ acknowledge) costs no view update.
  auto remap = [this](WindowBinding& w, std::uint64_t bank) {
    const std::uint64_t banks = banksOf(w, storages_[w.storage]->size());
    if (w.mapped && w.offset == std::uint64_t{w.bankSize} * (bank % banks)) return;
    mapBank(w, bank);
  };
  if (!binding.prgWindows.empty()) {
    const std::uint32_t size = circuit.bankSize(hw::BankBus::kProgram, 0x8000);
    for (std::size_t i = 0; i < binding.prgWindows.size(); ++i) {
      const auto at = static_cast<std::uint16_t>(0x8000 + i * size);
      remap(windows_[binding.prgWindows[i]], circuit.bankFor(hw::BankBus::kProgram, at));
    }
  }
  if (!binding.chrWindows.empty()) {
    const std::uint32_t size = circuit.bankSize(hw::BankBus::kCharacter, 0);
    for (std::size_t i = 0; i < binding.chrWindows.size(); ++i) {
      const auto at = static_cast<std::uint16_t>(i * size);
      remap(windows_[binding.chrWindows[i]], circuit.bankFor(hw::BankBus::kCharacter, at));
    }
  }
  if (binding.mirroring && nametableMode_ != kFour && nametableMode_ != kCustom) {
    if (const auto mirroring = circuit.mirroring()) {
      std::uint32_t mode = nametableMode_;
      switch (*mirroring) {
        case hw::Mirroring::kVertical:
          mode = kVertical;
          break;
        case hw::Mirroring::kHorizontal:
          mode = kHorizontal;
          break;
        case hw::Mirroring::kSinglePage0:
          mode = kSingle0;
          break;
        case hw::Mirroring::kSinglePage1:
          mode = kSingle1;
          break;
      }
      if (mode != nametableMode_) {
        nametableMode_ = mode;
        nametablesChanged();
      }
    }
  }
  if (binding.ramWindow >= 0) {
    if (const auto protect = circuit.stateValue("ramProtect")) {
      WindowBinding& w = windows_[static_cast<std::size_t>(binding.ramWindow)];
      const bool mapped = (*protect & 0x80) != 0;
      const bool writable = mapped && (*protect & 0x40) == 0 && w.writableByManifest;
      // Most writes leave the protect bits alone: the published pages stay.
      if (mapped != w.mapped || writable != w.writable) {
        w.mapped = mapped;
        w.writable = writable;
        refresh(w);
      }
    }
  }
}

std::uint8_t MapperChip::CircuitVideo::nametableByte(std::uint16_t address) {
  return chip_->nametableByte(address).value_or(0);
}

std::uint8_t MapperChip::CircuitVideo::characterByte(std::uint32_t offset) {
  if (chip_->chrRom_ < 0) return 0;
  const StorageBlock& block = *chip_->storages_[static_cast<std::size_t>(chip_->chrRom_)];
  return block.size() == 0 ? 0 : block.view()[offset % block.size()];
}

std::uint8_t MapperChip::CircuitVideo::circuitByte(std::uint32_t offset) {
  if (patternRam_ < 0) return 0;
  const StorageBlock& block = *chip_->storages_[static_cast<std::size_t>(patternRam_)];
  return block.size() == 0 ? 0 : block.view()[offset % block.size()];
}

// --- nametables ---------------------------------------------------------------------------

std::optional<std::uint8_t> MapperChip::nametableByte(std::uint16_t address) const {
  if (nametableMode_ == kFour) return fourScreenRam_[address & 0xFFF];
  if (nametableMode_ != kCustom) return std::nullopt;
  const NametableSlot& slot = nametableSlots_[(address >> 10) & 3];
  if (slot.storage < 0) return std::nullopt;
  const StorageBlock& block = *storages_[static_cast<std::size_t>(slot.storage)];
  if (block.size() == 0) return std::nullopt;
  return block.view()[((slot.bank << 10) | (address & 0x3FFu)) % block.size()];
}

void MapperChip::nametableWrite(std::uint16_t address, std::uint8_t value) {
  if (nametableMode_ == kFour) {
    fourScreenRam_[address & 0xFFF] = value;
    return;
  }
  if (nametableMode_ != kCustom) return;
  const NametableSlot& slot = nametableSlots_[(address >> 10) & 3];
  if (slot.storage < 0) return;
  StorageBlock& block = *storages_[static_cast<std::size_t>(slot.storage)];
  if (block.size() == 0 || !block.isRam()) return;
  block.bytes()[((slot.bank << 10) | (address & 0x3FFu)) % block.size()] = value;
}

hw::NametableMapping MapperChip::nametableMapping(std::uint16_t ppuAddress) {
  switch (nametableMode_) {
    case kHorizontal:
      return {true, static_cast<std::uint8_t>((ppuAddress >> 11) & 1)};
    case kVertical:
      return {true, static_cast<std::uint8_t>((ppuAddress >> 10) & 1)};
    case kSingle0:
      return {true, 0};
    case kSingle1:
      return {true, 1};
    case kFour:
      return {false, 0};
    case kCustom: {
      const NametableSlot& slot = nametableSlots_[(ppuAddress >> 10) & 3];
      if (slot.storage >= 0) return {false, 0};
      return {true, slot.ciramPage};
    }
    default:
      return {true, 0};
  }
}

// --- PPU address observation ----------------------------------------------------------------

bool MapperChip::wantsPpuAddresses() const {
  return scriptWantsA12_ ||
         std::any_of(circuits_.begin(), circuits_.end(),
                     [](const CircuitBinding& b) { return b.circuit->watchesPpuAddresses(); });
}

hw::MapperCircuit* MapperChip::a12Circuit() {
  if (scriptWantsA12_) return circuits_.empty() ? &scriptA12Circuit_ : nullptr;
  if (circuits_.size() != 1) return nullptr;
  hw::MapperCircuit* circuit = circuits_.front().circuit.get();
  return circuit->a12Filter() != nullptr ? circuit : nullptr;
}

const hw::PpuAddressSet* MapperChip::watchedPpuAddresses() const {
  if (scriptWantsA12_) return nullptr;
  const hw::PpuAddressSet* only = nullptr;
  for (const CircuitBinding& binding : circuits_) {
    if (!binding.circuit->watchesPpuAddresses()) continue;
    const hw::PpuAddressSet* set = binding.circuit->watchedPpuAddresses();
    if (set == nullptr || (only != nullptr && set != only)) return nullptr;
    only = set;
  }
  return only;
}

void MapperChip::ppuAddressObserved(std::uint16_t address) {
  if (scriptWantsA12_ && scriptA12_.observe(address)) scriptA12Circuit_.countA12Rise();
  for (CircuitBinding& binding : circuits_) {
    binding.circuit->ppuAddressObserved(address);
    if (binding.circuit->takeMappingChanged()) applyCircuit(binding);
  }
}

void MapperChip::ScriptA12::countA12Rise() {
  if (chip_->lineCounter_ && chip_->countLine()) return;
  chip_->guarded("onA12", [this] { chip_->script_->onA12(); });
}

bool MapperChip::countLine() {
  if (scriptStopped_ || !script_ || scheduler_ == nullptr) return false;
  const LineCounter& c = *lineCounter_;
  if (stateValues_[c.inFrame] == 0) return false;
  const std::uint32_t line = stateValues_[c.line];
  // 32-bit CPU cycles, as a script sees them; a rise much later than a line may meet the idle
  // time first. A rise the CPU ran past counts at the time it was handed, any other one where
  // the CPU stopped for it.
  hw::MasterTime at = scheduler_->now();
  const std::uint32_t kept = scriptA12_.rises - lineRises_.first;
  if (kept < lineRises_.count && lineRises_.times[kept] <= at) at = lineRises_.times[kept];
  const auto now = static_cast<std::uint32_t>(static_cast<std::uint64_t>(at) / cpuDivider_);
  if (!onlyCountsLine(c, line, stateValues_[c.compare], stateValues_[c.stamp], now)) return false;
  setStateMasked(c.line, line + 1);
  setStateMasked(c.stamp, now + c.delay);
  return true;
}

std::uint32_t MapperChip::linesRunPast(std::uint32_t firstRise,
                                       std::span<const hw::MasterTime> times) {
  lineRises_.first = firstRise;
  lineRises_.count = 0;
  if (!lineCounter_ || scriptStopped_ || !script_ || scheduler_ == nullptr) return 0;
  const LineCounter& c = *lineCounter_;
  if (stateValues_[c.inFrame] == 0) return 0;
  // As countLine would find them, rise by rise; a timer of the script's may change the items
  // first, so no rise after it is run past.
  hw::MasterTime timer = std::numeric_limits<hw::MasterTime>::max();
  for (const TimerSlot& t : timers_) {
    if (t.eventId != 0) timer = std::min(timer, t.time);
  }
  const std::uint32_t compare = stateValues_[c.compare];
  const std::uint32_t stampMask = stateMasks_[c.stamp];
  std::uint32_t line = stateValues_[c.line];
  std::uint32_t stamp = stateValues_[c.stamp];
  std::uint32_t n = 0;
  const std::size_t most = std::min(times.size(), lineRises_.times.size());
  for (; n < most; ++n) {
    const hw::MasterTime at = times[n];
    if (at >= timer) break;
    const auto cycle = static_cast<std::uint32_t>(static_cast<std::uint64_t>(at) / cpuDivider_);
    if (!onlyCountsLine(c, line, compare, stamp, cycle)) break;
    line = (line + 1) & stateMasks_[c.line];
    stamp = (cycle + c.delay) & stampMask;
    lineRises_.times[n] = at;
  }
  lineRises_.count = n;
  return n;
}

// --- debugger -----------------------------------------------------------------------------

hw::CartridgeAddress MapperChip::describeAddress(bool ppuSide, std::uint16_t address) const {
  hw::CartridgeAddress out;
  if (ppuSide && address > 0x1FFF) {
    if (nametableMode_ == kCustom) {
      const NametableSlot& slot = nametableSlots_[(address >> 10) & 3];
      if (slot.storage >= 0) {
        const StorageBlock& block = *storages_[static_cast<std::size_t>(slot.storage)];
        if (block.size() != 0) {
          out.kind = hw::CartridgeAddress::kStorage;
          out.storageId = block.id();
          out.offset = ((slot.bank << 10) | (address & 0x3FFu)) % block.size();
          return out;
        }
      }
    }
    out.kind =
        nametableMode_ == kFour ? hw::CartridgeAddress::kFourScreen : hw::CartridgeAddress::kNone;
    out.offset = address & 0xFFF;
    return out;
  }
  const AddressSlot& slot = ppuSide ? ppuMap_[address & 0x1FFF] : cpuMap_[address];
  if (slot.device() >= 0 || slot.readHandled != 0 ||
      (slot.writeHandled != 0 && slot.window() < 0)) {
    out.kind = hw::CartridgeAddress::kRegister;
    return out;
  }
  if (slot.window() < 0) return out;
  const WindowBinding& w = windows_[static_cast<std::size_t>(slot.window())];
  if (!w.answers) {
    out.mapped = false;
    return out;
  }
  out.kind = hw::CartridgeAddress::kStorage;
  out.storageId = storages_[w.storage]->id();
  out.offset = windowPosition(w, address);
  return out;
}

}  // namespace velbra::infra::mappers
