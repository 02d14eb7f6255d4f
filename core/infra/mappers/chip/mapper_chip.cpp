// The chip's construction from the manifest, its reset and the debugger's operations.

#include <algorithm>
#include <new>
#include <nlohmann/json.hpp>
#include <utility>

#include "infra/mappers/chip/mapper_chip.hpp"
#include "shared/core_error.hpp"

namespace velbra::infra::mappers {

namespace hw = contracts::hardware;
namespace mp = contracts::mappers;

namespace {

std::uint32_t maskOf(std::uint32_t bits) {
  return bits >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << bits) - 1;
}

// A RAM size the header may give; d is the manifest's default.
std::uint64_t prgRamSize(const mp::CartridgeImage& image, std::uint64_t d) {
  if (image.prgRamSize) return *image.prgRamSize;
  return image.battery ? 0 : d;
}

std::uint64_t prgNvramSize(const mp::CartridgeImage& image, std::uint64_t d) {
  if (image.prgNvramSize) return *image.prgNvramSize;
  return image.battery ? d : 0;
}

std::uint64_t resolveSize(const mp::CartridgeImage& image, std::optional<mp::HeaderSizeField> field,
                          std::uint64_t d) {
  if (!field) return d;
  switch (*field) {
    case mp::HeaderSizeField::kPrgRam:
      return prgRamSize(image, d);
    case mp::HeaderSizeField::kPrgNvram:
      return prgNvramSize(image, d);
    case mp::HeaderSizeField::kPrgAny: {
      const std::uint64_t nvram = prgNvramSize(image, d);
      return nvram != 0 ? nvram : prgRamSize(image, d);
    }
    case mp::HeaderSizeField::kChrRam:
      return image.chrRamSize ? *image.chrRamSize : d;
    case mp::HeaderSizeField::kChrNvram:
      return image.chrNvramSize ? *image.chrNvramSize : 0;
  }
  return d;
}

std::string headerJson(const mp::CartridgeImage& image) {
  static constexpr const char* kMirroring[] = {"horizontal", "vertical", "four"};
  auto optional = [](const std::optional<std::uint32_t>& size) {
    return size ? nlohmann::json(*size) : nlohmann::json(nullptr);
  };
  const nlohmann::json header = {
      {"mapper", image.mapper},
      {"variant", image.variant},
      {"prgSize", image.prgSize},
      {"chrSize", image.chrSize},
      {"mirroring", kMirroring[image.mirroring < 3 ? image.mirroring : 0]},
      {"battery", image.battery},
      {"trainer", image.trainer},
      {"crc32Prg", image.crc32Prg},
      {"crc32All", image.crc32All},
      {"nes20", image.nes20},
      {"prgRamSize", optional(image.prgRamSize)},
      {"prgNvramSize", optional(image.prgNvramSize)},
      {"chrRamSize", optional(image.chrRamSize)},
      {"chrNvramSize", optional(image.chrNvramSize)},
  };
  return header.dump();
}

}  // namespace

std::uint32_t MapperChip::IrqMixer::addSource() {
  if (count_ == kMaxSources) {
    throw shared::CoreError("mappers.invalidPackage", "卡带的 IRQ 来源最多 32 个");
  }
  return count_++;
}

void MapperChip::IrqMixer::set(std::uint32_t source, bool asserted) {
  if (source >= count_) throw std::out_of_range("IRQ 来源不存在");
  const std::uint32_t bit = std::uint32_t{1} << source;
  const std::uint32_t next = asserted ? bits_ | bit : bits_ & ~bit;
  if (next == bits_) return;
  bits_ = next;
  output_->set(bits_ != 0);
}

void MapperChip::IrqMixer::releaseAll() {
  bits_ = 0;
  output_->set(false);
}

MapperChip::MapperChip(std::shared_ptr<const LoadedPlugin> plugin, const mp::CartridgeImage& image,
                       hw::IrqOutput& irq, hw::CartridgeHost& host, mp::ScriptLimits limits,
                       const hw::CircuitCatalog* circuits, const hw::CartridgeHardware* hardware)
    : plugin_(std::move(plugin)), manifest_(plugin_->manifest), host_(host), irqMixer_(irq) {
  tapeLine_ = host_.tapeLine();
  scheduler_ = host_.scheduler();
  cpuDivider_ =
      static_cast<std::uint64_t>(std::max<std::int64_t>(1, host_.masterClocksPerCpuCycle()));
  padButtons_.assign(static_cast<std::size_t>(std::max(0, host_.controllerPortCount())), 0);
  slotPages_ = platform::ZeroedPages(sizeof(AddressSlot) * (kCpuSlots + kPpuSlots));
  cpuMap_ = static_cast<AddressSlot*>(slotPages_.data());
  ppuMap_ = cpuMap_ + kCpuSlots;
  scriptIrqSource_ = irqMixer_.addSource();
  spareFailure_ = {"mappers.scriptError", pluginId(),
                   "插件 " + pluginId() + " 的脚本因内存不足已停止"};

  buildStorages(image);
  buildWindows();
  buildRegisterSlots();
  if (hardware != nullptr) findDevices(*hardware);
  findViewPages();
  stateValues_.assign(manifest_.state.size(), 0);
  stateMasks_.reserve(manifest_.state.size());
  for (const mp::StateSpec& spec : manifest_.state) stateMasks_.push_back(maskOf(spec.bits));
  if (manifest_.nametable == mp::NametableMode::kHeader) {
    initialNametableMode_ = image.mirroring == 1   ? kVertical
                            : image.mirroring == 2 ? kFour
                                                   : kHorizontal;
  } else {
    initialNametableMode_ = static_cast<std::uint32_t>(manifest_.nametable);
  }
  nametableMode_ = initialNametableMode_;
  busConflict_ = manifest_.busConflict;
  for (WindowBinding& w : windows_) bindInitial(w);
  buildTables();
  buildRegisters();
  if (manifest_.tape && manifest_.tape->timer) {
    tapeTimerSamples_ = stateIndex(manifest_.tape->timer->samples);
    tapeTimerTicks_ = stateIndex(manifest_.tape->timer->ticks);
  }
  buildCircuits(circuits);
  findWhatPpuSees();
  for (std::size_t i = 0; i < windows_.size(); ++i) showWindow(i);
  nametablesChanged();
  buildScript(image, limits);

  const bool tapeTimer = manifest_.tape && manifest_.tape->timer;
  try {
    if (tapeLine_ != nullptr && (tapeTimer || (script_ && script_->hasTapeEdge()))) {
      tapeLine_->setEdgeListener(
          [this](bool level, std::uint64_t eighths) { onTapeEdge(level, eighths); });
      tapeEdgeHooked_ = true;
    }
    hookDevices();
  } catch (...) {
    // No destructor runs for a chip that failed to build: leave no handler pointing at it.
    unhook();
    throw;
  }
}

MapperChip::~MapperChip() {
  cancelTimers();
  unhook();
  script_.reset();
}

void MapperChip::failConstruction(const std::string& detail) const {
  throw shared::CoreError("mappers.invalidPackage", "插件 " + pluginId() + detail);
}

std::int32_t MapperChip::storageIndex(std::string_view id) const {
  for (std::size_t i = 0; i < storages_.size(); ++i) {
    if (storages_[i]->id() == id) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t MapperChip::windowIndex(std::string_view id) const {
  for (std::size_t i = 0; i < manifest_.windows.size(); ++i) {
    if (manifest_.windows[i].id == id) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t MapperChip::stateIndex(std::string_view name) const {
  for (std::size_t i = 0; i < manifest_.state.size(); ++i) {
    if (manifest_.state[i].name == name) return static_cast<std::int32_t>(i);
  }
  return -1;
}

void MapperChip::buildStorages(const mp::CartridgeImage& image) {
  for (const mp::StorageSpec& spec : manifest_.storage) {
    if (spec.isRam) {
      const std::uint64_t size = resolveSize(image, spec.headerField, spec.size);
      bool battery = spec.battery;
      if (spec.headerField == mp::HeaderSizeField::kPrgAny)
        battery = prgNvramSize(image, spec.size) != 0;
      storages_.push_back(std::make_unique<StorageBlock>(spec.id, StorageBlock::kRam, battery,
                                                         std::vector<std::uint8_t>(size, 0)));
      continue;
    }
    const bool fromChr = spec.source == mp::StorageSource::kFileChr;
    const std::vector<std::uint8_t>& bytes = fromChr ? image.chr : image.prg;
    if (bytes.empty() && spec.fallback) {
      const std::uint64_t size =
          resolveSize(image, spec.fallback->headerField, spec.fallback->size);
      storages_.push_back(std::make_unique<StorageBlock>(
          spec.id, StorageBlock::kRam, spec.fallback->battery, std::vector<std::uint8_t>(size, 0)));
      continue;
    }
    storages_.push_back(std::make_unique<StorageBlock>(spec.id, StorageBlock::kRom, false, bytes));
    if (fromChr && chrRom_ < 0) chrRom_ = static_cast<std::int32_t>(storages_.size() - 1);
  }
}

void MapperChip::buildWindows() {
  windows_.reserve(manifest_.windows.size());
  for (std::size_t i = 0; i < manifest_.windows.size(); ++i) {
    const mp::WindowSpec& spec = manifest_.windows[i];
    WindowBinding w;
    const std::vector<std::string> single{spec.storage};
    for (const std::string& id : spec.storages.empty() ? single : spec.storages) {
      const std::int32_t index = storageIndex(id);
      if (index < 0) failConstruction(" 的窗口 " + spec.id + " 引用了不存在的存储区：" + id);
      w.allowed.push_back(static_cast<std::uint32_t>(index));
    }
    w.initialStorage = w.storage = w.allowed.front();
    w.start = spec.range.start;
    w.bankSize = spec.size;
    w.writable = w.writableByManifest = spec.writable;
    w.initialKind = spec.initialKind;
    w.initialBank = spec.initial;
    windows_.push_back(std::move(w));
    AddressSlot* map = spec.onPpu ? ppuMap_ : cpuMap_;
    const std::uint32_t size = spec.onPpu ? kPpuSlots : kCpuSlots;
    for (std::uint32_t a = spec.range.start; a <= spec.range.end && a < size; ++a) {
      map[a].windowTag = static_cast<std::uint16_t>(i + 1);
    }
  }
}

void MapperChip::findWhatPpuSees() {
  ppuReadsOnlyStorage_ = std::none_of(ppuMap_, ppuMap_ + kPpuSlots, [](const AddressSlot& slot) {
    return slot.device() >= 0 || slot.readHandled != 0;
  });
  // A custom nametable may be mapped onto any storage.
  const bool customNametables = manifest_.nametable == mp::NametableMode::kCustom;
  ppuMaySee_.assign(storages_.size(), customNametables ? 1 : 0);
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    if (!manifest_.windows[i].onPpu) continue;
    for (const std::uint32_t storage : windows_[i].allowed) ppuMaySee_[storage] = 1;
  }
  if (circuitsSupplyVideo_ && chrRom_ >= 0) ppuMaySee_[static_cast<std::size_t>(chrRom_)] = 1;
  for (CircuitBinding& binding : circuits_) {
    if (binding.patternRam >= 0) ppuMaySee_[static_cast<std::size_t>(binding.patternRam)] = 1;
    auto onCpu = [this](std::int32_t w) {
      return !manifest_.windows[static_cast<std::size_t>(w)].onPpu;
    };
    binding.programOnCpu =
        std::all_of(binding.prgWindows.begin(), binding.prgWindows.end(),
                    [&](std::uint32_t w) { return onCpu(static_cast<std::int32_t>(w)); }) &&
        (binding.ramWindow < 0 || onCpu(binding.ramWindow));
  }
}

void MapperChip::buildRegisterSlots() {
  for (std::size_t i = 0; i < manifest_.registers.size(); ++i) {
    const mp::RegisterSpec& spec = manifest_.registers[i];
    AddressSlot* map = spec.onPpu ? ppuMap_ : cpuMap_;
    const std::uint32_t size = spec.onPpu ? kPpuSlots : kCpuSlots;
    for (std::uint32_t a = spec.range.start; a <= spec.range.end && a < size; ++a) {
      map[a].regTag = static_cast<std::uint16_t>(i + 1);
      map[a].readHandled = spec.handlesRead ? 1 : 0;
      map[a].writeHandled = spec.handlesWrite ? 1 : 0;
    }
  }
}

void MapperChip::findDevices(const hw::CartridgeHardware& hardware) {
  auto find = [this](const hw::DeviceDeclaration& declaration) {
    hw::CartridgeDevice* device = host_.findDevice(declaration.id);
    if (device == nullptr) failConstruction(" 声明的设备 " + declaration.id + " 在主机上不存在");
    devices_.push_back(device);
    deviceIds_.push_back(declaration.id);
    return device;
  };
  for (const hw::DeviceDeclaration& declaration : hardware.ports) find(declaration);
  for (const hw::DeviceDeclaration& declaration : hardware.bus) {
    hw::CartridgeDevice* device = find(declaration);
    if (declaration.routes.empty()) continue;
    DeviceRoute route{device, {}};
    for (const hw::AddressRoute& entry : declaration.routes) {
      route.entries.push_back({entry.address, entry.mask, entry.read, entry.write});
    }
    const auto tag = static_cast<std::uint16_t>(deviceRoutes_.size() + 1);
    deviceRoutes_.push_back(std::move(route));
    for (std::uint32_t a = declaration.rangeStart; a <= declaration.rangeEnd; ++a) {
      cpuMap_[a].deviceTag = tag;
    }
  }
}

void MapperChip::buildTables() {
  for (const mp::TableSpec& spec : manifest_.tables) {
    TableCache table;
    table.id = spec.id;
    table.mask = maskOf(spec.bits);
    std::uint32_t bits = 0;
    for (const mp::IndexSource& source : spec.index) {
      TableSource entry;
      entry.kind = source.kind;
      entry.shift = static_cast<std::uint8_t>(source.shift);
      entry.bits = source.bits;
      if (source.kind == mp::IndexSourceKind::kState) entry.state = stateIndex(source.name);
      bits += source.bits;
      table.sources.push_back(entry);
    }
    const std::size_t entries = std::size_t{1} << std::min<std::uint32_t>(bits, 16);
    table.values.assign(entries, 0);
    table.known.assign(entries, 0);
    tables_.push_back(std::move(table));
  }
}

void MapperChip::buildRegisters() {
  auto tableIndex = [this](std::string_view id) {
    for (std::size_t i = 0; i < tables_.size(); ++i) {
      if (tables_[i].id == id) return static_cast<std::int32_t>(i);
    }
    return std::int32_t{-1};
  };
  auto circuitIndex = [this](std::string_view id) {
    for (std::size_t i = 0; i < manifest_.circuits.size(); ++i) {
      if (manifest_.circuits[i].id == id) return static_cast<std::int32_t>(i);
    }
    return std::int32_t{-1};
  };
  for (const mp::RegisterSpec& spec : manifest_.registers) {
    RegisterBinding r;
    r.readKind = static_cast<ReadKind>(spec.read.kind);
    r.readValue = spec.read.value;
    if (spec.read.kind == mp::ReadActionKind::kState) r.readState = stateIndex(spec.read.state);
    r.releaseIrq = spec.read.releaseIrq;
    r.writeScript = spec.write.script;
    if (!spec.write.circuit.empty()) r.circuit = circuitIndex(spec.write.circuit);
    if (!spec.write.state.empty()) r.state = stateIndex(spec.write.state);
    for (const mp::BankSelect& bank : spec.write.banks) {
      const std::int32_t window = windowIndex(bank.window);
      if (window >= 0)
        r.banks.push_back({static_cast<std::uint32_t>(window), bank.shift, bank.mask});
    }
    if (!spec.write.table.empty()) {
      r.update = tableIndex(spec.write.table);
      r.into = stateIndex(spec.write.into);
    }
    registers_.push_back(std::move(r));
  }
}

void MapperChip::buildCircuits(const hw::CircuitCatalog* catalog) {
  for (const mp::CircuitSpec& spec : manifest_.circuits) {
    if (catalog == nullptr || !catalog->contains(spec.type)) {
      failConstruction(" 引用了主机里没有的电路：" + spec.type);
    }
    CircuitBinding binding;
    binding.id = spec.id;
    binding.circuit = catalog->create(spec.type, irqMixer_, spec.revA);
    if (spec.wiring) {
      for (const std::string& id : spec.wiring->prg) {
        if (const std::int32_t w = windowIndex(id); w >= 0) binding.prgWindows.push_back(w);
      }
      for (const std::string& id : spec.wiring->chr) {
        if (const std::int32_t w = windowIndex(id); w >= 0) binding.chrWindows.push_back(w);
      }
      binding.mirroring = spec.wiring->mirroring;
      if (!spec.wiring->ram.empty()) binding.ramWindow = windowIndex(spec.wiring->ram);
      if (!spec.wiring->patternRam.empty())
        binding.patternRam = storageIndex(spec.wiring->patternRam);
    }
    circuitsRemapPpu_ = circuitsRemapPpu_ || binding.circuit->translatesPatternAddresses();
    circuitsSupplyVideo_ = circuitsSupplyVideo_ || binding.circuit->suppliesPpuReads();
    circuits_.push_back(std::move(binding));
  }
  // A chip the machine has not powered on yet still shows the circuits' banks.
  for (CircuitBinding& binding : circuits_) {
    binding.circuit->powerOn();
    applyCircuit(binding);
  }
}

void MapperChip::buildScript(const mp::CartridgeImage& image, mp::ScriptLimits limits) {
  const bool scriptRead = std::any_of(
      manifest_.registers.begin(), manifest_.registers.end(),
      [](const mp::RegisterSpec& r) { return r.read.kind == mp::ReadActionKind::kScript; });
  const bool scriptWrite = std::any_of(manifest_.registers.begin(), manifest_.registers.end(),
                                       [](const mp::RegisterSpec& r) { return r.write.script; });
  if (plugin_->script.empty()) {
    if (scriptRead || scriptWrite || !manifest_.tables.empty()) {
      failConstruction(" 声明了要回调脚本的寄存器或查表，但包里没有 main.js");
    }
    return;
  }
  mp::ScriptHostDescription description;
  for (const mp::WindowSpec& w : manifest_.windows) description.windowNames.push_back(w.id);
  for (const auto& s : storages_) description.storageNames.push_back(s->id());
  for (const mp::StateSpec& s : manifest_.state) description.stateNames.push_back(s.name);
  for (const CircuitBinding& c : circuits_) description.circuitIds.push_back(c.id);
  for (const mp::SettingSpec& s : manifest_.settings) {
    const bool isSwitch = s.kind == mp::SettingKind::kSwitch;
    description.settings.push_back(
        {s.key, isSwitch, isSwitch && s.defaultSwitch, isSwitch ? "" : s.defaultText});
  }
  description.headerJson = headerJson(image);
  description.padPortCount = static_cast<std::int64_t>(padButtons_.size());
  description.hasTape = tapeLine_ != nullptr;
  description.deviceIds = deviceIds_;
  script_ =
      ScriptContext::create(pluginId(), plugin_->script, std::move(description), *this, limits);
  if (scriptRead && !script_->hasRead())
    failConstruction(" 声明了读寄存器，但 main.js 没有导出 read");
  if (scriptWrite && !script_->hasWrite())
    failConstruction(" 声明了写寄存器，但 main.js 没有导出 write");
  for (const TableCache& table : tables_) {
    if (!script_->hasTable(table.id)) {
      failConstruction(" 声明了查表 " + table.id + "，但 main.js 没有导出 tables." + table.id);
    }
  }
  scriptWantsA12_ = script_->hasA12();
}

void MapperChip::hookDevices() {
  if (!script_ || !script_->hasDevice() || devices_.empty()) return;
  deviceEventsHooked_ = true;  // first, so that a failure half-way still unhooks them all
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    devices_[i]->setEventHandler([this, i](std::string_view event) {
      mayRemapOnItsOwn();
      guarded("onDevice", [&] { script_->onDevice(deviceIds_[i], event); });
    });
  }
}

void MapperChip::unhook() {
  if (tapeEdgeHooked_) {
    tapeLine_->setEdgeListener({});
    tapeEdgeHooked_ = false;
  }
  if (deviceEventsHooked_) {
    for (hw::CartridgeDevice* device : devices_) device->setEventHandler({});
    deviceEventsHooked_ = false;
  }
}

// --- windows ------------------------------------------------------------------------------

void MapperChip::refresh(WindowBinding& w) {
  StorageBlock& block = *storages_[w.storage];
  w.data = block.bytes();
  w.size = block.size();
  w.sizeMask = w.size != 0 && (w.size & (w.size - 1)) == 0 ? w.size - 1 : 0;
  w.answers = w.mapped && w.size != 0;
  w.takesWrites = w.answers && w.writable && block.isRam();
  w.showsRom = w.answers && !block.isRam();
  showWindow(static_cast<std::size_t>(&w - windows_.data()));
}

void MapperChip::findViewPages() {
  auto pageWindow = [](const AddressSlot* map, std::size_t page) -> std::int16_t {
    const std::uint16_t window = map[page << 8].windowTag;
    for (std::size_t a = page << 8; a < (page + 1) << 8; ++a) {
      const AddressSlot& slot = map[a];
      if (slot.windowTag != window || slot.device() >= 0 || slot.readHandled != 0) return -1;
    }
    return static_cast<std::int16_t>(int{window} - 1);
  };
  for (std::size_t page = 0; page < cpuPageWindow_.size(); ++page) {
    cpuPageWindow_[page] = pageWindow(cpuMap_, page);
  }
  for (std::size_t page = 0; page < ppuPageWindow_.size(); ++page) {
    ppuPageWindow_[page] = pageWindow(ppuMap_, page);
  }
  const PageSpan none{static_cast<std::uint16_t>(cpuPageWindow_.size()), 0,
                      static_cast<std::uint16_t>(ppuPageWindow_.size()), 0};
  windowPageSpans_.assign(windows_.size(), none);
  // Each window's span of one page table: from its first page to past its last.
  auto spanPages = [this](const auto& pageWindow, std::uint16_t PageSpan::*first,
                          std::uint16_t PageSpan::*end) {
    for (std::size_t page = 0; page < pageWindow.size(); ++page) {
      const std::int16_t w = pageWindow[page];
      if (w < 0 || static_cast<std::size_t>(w) >= windowPageSpans_.size()) continue;
      PageSpan& span = windowPageSpans_[static_cast<std::size_t>(w)];
      span.*first = std::min(span.*first, static_cast<std::uint16_t>(page));
      span.*end = std::max(span.*end, static_cast<std::uint16_t>(page + 1));
    }
  };
  spanPages(cpuPageWindow_, &PageSpan::cpuFirst, &PageSpan::cpuEnd);
  spanPages(ppuPageWindow_, &PageSpan::ppuFirst, &PageSpan::ppuEnd);
}

namespace {

// The page's bytes when the window shows them in one run, else null.
template <typename Window>
const std::uint8_t* windowPage(const Window& w, std::uint16_t first) {
  if (!w.answers) return nullptr;
  auto position = [&w](std::uint16_t address) {
    std::uint64_t p = w.offset + static_cast<std::uint16_t>(address - w.start);
    if (p >= w.size) p = w.sizeMask != 0 ? p & w.sizeMask : p % w.size;
    return p;
  };
  const std::uint64_t start = position(first);
  if (start + 255 >= w.size || position(static_cast<std::uint16_t>(first + 255)) != start + 255) {
    return nullptr;
  }
  return w.data + start;
}

}  // namespace

void MapperChip::showWindow(std::size_t window) {
  const WindowBinding& w = windows_[window];
  const auto index = static_cast<std::int16_t>(window);
  // The listener hears only of pages that moved: a script that sets every bank of a set
  // again after one register write moves one or two.
  bool changed = false;
  PageSpan span{0, static_cast<std::uint16_t>(cpuPageWindow_.size()), 0,
                static_cast<std::uint16_t>(ppuPageWindow_.size())};
  if (window < windowPageSpans_.size()) span = windowPageSpans_[window];
  // A page whose bytes lie before the storage's end without wrapping is the run at its
  // position (windowPage's answer, found without a call); the rest ask windowPage.
  auto pageAt = [&w](std::size_t page) -> const std::uint8_t* {
    const auto first = static_cast<std::uint16_t>(page << 8);
    const std::uint64_t position = w.offset + static_cast<std::uint16_t>(first - w.start);
    if (w.answers && position + 255 < w.size) return w.data + position;
    return windowPage(w, first);
  };
  for (std::size_t page = span.cpuFirst; page < span.cpuEnd; ++page) {
    if (cpuPageWindow_[page] != index) continue;
    const std::uint8_t* shown = pageAt(page);
    changed |= view_.cpu[page] != shown;
    view_.cpu[page] = shown;
  }
  // Circuits that move or supply pattern bytes see every fetch: no pattern page then.
  const bool patternsPlain = !circuitsRemapPpu_ && !circuitsSupplyVideo_;
  for (std::size_t page = span.ppuFirst; page < span.ppuEnd; ++page) {
    if (ppuPageWindow_[page] != index) continue;
    const std::uint8_t* shown = patternsPlain ? pageAt(page) : nullptr;
    changed |= view_.pattern[page] != shown;
    view_.pattern[page] = shown;
  }
  if (changed && viewListener_ != nullptr) viewListener_->viewChanged();
}

void MapperChip::nametablesChanged() {
  for (int quarter = 0; quarter < 4; ++quarter) {
    const hw::NametableMapping mapping =
        nametableMapping(static_cast<std::uint16_t>(0x2000 + quarter * 0x400));
    view_.nametable[static_cast<std::size_t>(quarter)] =
        mapping.useBoardRam ? static_cast<std::int8_t>(mapping.page != 0 ? 1 : 0) : -1;
  }
  if (viewListener_ != nullptr) viewListener_->viewChanged();
}

std::uint64_t MapperChip::banksOf(const WindowBinding& w, std::uint64_t storageSize) {
  return std::max<std::uint64_t>(1, w.bankSize == 0 ? 1 : storageSize / w.bankSize);
}

void MapperChip::mapBank(WindowBinding& w, std::uint64_t bank) {
  const std::uint64_t banks = banksOf(w, storages_[w.storage]->size());
  w.mapped = true;
  w.offset = std::uint64_t{w.bankSize} * (bank % banks);
  refresh(w);
}

void MapperChip::bindInitial(WindowBinding& w) {
  w.storage = w.initialStorage;
  w.writable = w.writableByManifest;
  w.mapped = true;
  const std::uint64_t banks = banksOf(w, storages_[w.storage]->size());
  switch (w.initialKind) {
    case mp::WindowInitial::kFirst:
      w.offset = 0;
      break;
    case mp::WindowInitial::kLast:
      w.offset = std::uint64_t{w.bankSize} * (banks - 1);
      break;
    case mp::WindowInitial::kNumber: {
      const auto count = static_cast<std::int64_t>(banks);
      const std::int64_t bank = ((w.initialBank % count) + count) % count;
      w.offset = std::uint64_t{w.bankSize} * static_cast<std::uint64_t>(bank);
      break;
    }
  }
  refresh(w);
}

// --- reset --------------------------------------------------------------------------------

void MapperChip::reset(bool hard) {
  scriptStopped_ = false;
  lineRises_.count = 0;
  budgetFrameEnd_ = 0;
  cancelTimers();
  busConflict_ = manifest_.busConflict;
  if (hard) {
    for (auto& block : storages_) {
      if (block->isRam() && !block->battery()) block->zero();
    }
    for (WindowBinding& w : windows_) bindInitial(w);
    std::fill(stateValues_.begin(), stateValues_.end(), 0u);
    nametableMode_ = initialNametableMode_;
    nametableSlots_.fill(NametableSlot{});
    nametablesChanged();
    randomState_ = kRandomSeed;
    irqMixer_.releaseAll();
    scriptA12_.clear();
    for (CircuitBinding& binding : circuits_) {
      binding.circuit->powerOn();
      applyCircuit(binding);
    }
  }
  for (std::size_t i = 0; i < manifest_.state.size(); ++i) {
    if (manifest_.state[i].initial) setStateMasked(i, *manifest_.state[i].initial);
  }
  if (manifest_.tape) {
    if (manifest_.tape->timer && manifest_.tape->timer->irq) irqMixer_.set(scriptIrqSource_, false);
    if (manifest_.tape->comparator && tapeLine_ != nullptr) {
      const mp::TapeComparatorSpec& c = *manifest_.tape->comparator;
      tapeLine_->setComparator(hw::ComparatorSettings{
          static_cast<std::int16_t>(c.low), static_cast<std::int16_t>(c.high),
          static_cast<std::uint8_t>(c.invert ? 1 : 0), static_cast<std::uint16_t>(c.releaseMs)});
    }
  }
  guarded("reset", [&] { script_->reset(hard); });
}

// --- debugger -----------------------------------------------------------------------------

std::vector<hw::CartridgeStorage> MapperChip::storages() const {
  std::vector<hw::CartridgeStorage> out;
  out.reserve(storages_.size());
  for (const auto& block : storages_) {
    out.push_back({block->id(), block->kind(), block->size(), block->battery()});
  }
  return out;
}

hw::StorageRegion* MapperChip::storage(std::string_view id) {
  const std::int32_t index = storageIndex(id);
  return index < 0 ? nullptr : storages_[index].get();
}

bool MapperChip::pokeStorage(std::string_view id, std::uint64_t offset, std::uint8_t value) {
  const std::int32_t index = storageIndex(id);
  if (index < 0) return false;
  StorageBlock& block = *storages_[index];
  if (!block.isRam() || offset >= block.size()) return false;
  return block.write(offset, value);
}

std::vector<std::string> MapperChip::stateItems() const {
  std::vector<std::string> names;
  names.reserve(manifest_.state.size());
  for (const mp::StateSpec& spec : manifest_.state) names.push_back(spec.name);
  return names;
}

std::optional<std::uint32_t> MapperChip::stateValue(std::string_view name) const {
  const std::int32_t index = stateIndex(name);
  if (index < 0) return std::nullopt;
  return stateValues_[index];
}

std::optional<mp::ScriptFailure> MapperChip::scriptError() const {
  if (!scriptStopped_) return std::nullopt;
  return failure_;
}

std::vector<std::string> MapperChip::logLines() const {
  return logLines_;
}

}  // namespace velbra::infra::mappers
