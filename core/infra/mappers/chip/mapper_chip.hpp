#pragma once
// The cartridge a mapper plug-in describes: its storages and bank windows, one decode table per
// bus, declared registers, state items, look-up tables, native circuits and declared devices,
// with the plug-in's main.js called only where the manifest hands an access to the script.
// One chip per inserted cartridge; simulation thread only, no locks.
//
// Layout: mapper_chip.cpp (construction, reset, debugger operations), mapper_chip_bus.cpp (bus
// sides, registers, tables, circuits, nametables, A12, address description),
// mapper_chip_bindings.cpp (the script's operations, timers, tape, input, the script guard),
// mapper_chip_state.cpp (the "MAPR" saved state).
//
// Fast path: a moved window's page that lies whole before its storage's end is shown as the run
// at its position without windowPage's wrap checks (showWindow); reference: windowPage for
// every page. Proof: ChipTest.TheDirectViewFollowsBanksAndWiring (the view against the sides'
// reads, offsets off the page grid and across the storage's end).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/hardware/cartridge_device.hpp"
#include "contracts/hardware/cartridge_hardware.hpp"
#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/mapper_circuit.hpp"
#include "contracts/hardware/scheduler.hpp"
#include "contracts/hardware/signal_line.hpp"
#include "contracts/hardware/state_stream.hpp"
#include "contracts/hardware/tape.hpp"
#include "contracts/mappers/cartridge_image.hpp"
#include "contracts/mappers/mapper_cartridge.hpp"
#include "contracts/mappers/script_bindings.hpp"
#include "contracts/mappers/script_limits.hpp"
#include "infra/mappers/chip/storage_block.hpp"
#include "infra/mappers/loaded_plugin.hpp"
#include "infra/mappers/script/script_context.hpp"
#include "platform/zeroed_pages.hpp"
#include "shared/core_error.hpp"

namespace velbra::infra::mappers {

class MapperChip final : public contracts::mappers::MapperCartridge,
                         public contracts::mappers::ScriptBindings,
                         public contracts::hardware::EventListener {
 public:
  static constexpr std::size_t kMaxTimers = 32;
  static constexpr std::size_t kMaxLogLines = 200;
  static constexpr std::size_t kMaxLogBytes = 2000;
  static constexpr std::uint32_t kRandomSeed = 0x2545F491;

  // Current nametable wiring.
  enum NametableMode : std::uint32_t {
    kHorizontal = 1,
    kVertical = 2,
    kSingle0 = 3,
    kSingle1 = 4,
    kFour = 5,
    kCustom = 6,
  };

  // The cartridge's IRQ: the script's source (shared with the tape timer) and one per circuit
  // that raises IRQs, OR-ed onto the machine's cartridge IRQ output.
  class IrqMixer final : public contracts::hardware::IrqLine {
   public:
    static constexpr std::uint32_t kMaxSources = 32;
    explicit IrqMixer(contracts::hardware::IrqOutput& output) : output_(&output) {}
    std::uint32_t addSource() override;
    // std::out_of_range for a source that was never added.
    void set(std::uint32_t source, bool asserted) override;
    bool asserted() const override { return bits_ != 0; }
    std::uint32_t sourceCount() const { return count_; }
    std::uint32_t bits() const { return bits_; }
    // A state load: the bits without driving the output (the machine restores its line).
    void restoreBits(std::uint32_t bits) { bits_ = bits; }
    void releaseAll();

   private:
    contracts::hardware::IrqOutput* output_;
    std::uint32_t count_ = 0;
    std::uint32_t bits_ = 0;
  };

  // Builds everything the manifest declares; "mappers.invalidPackage" for a device the host
  // lacks, an unknown circuit type or script entry points main.js does not export. The script
  // context's own failures pass on unchanged.
  MapperChip(std::shared_ptr<const LoadedPlugin> plugin,
             const contracts::mappers::CartridgeImage& image, contracts::hardware::IrqOutput& irq,
             contracts::hardware::CartridgeHost& host, contracts::mappers::ScriptLimits limits,
             const contracts::hardware::CircuitCatalog* circuits,
             const contracts::hardware::CartridgeHardware* hardware);
  ~MapperChip() override;
  MapperChip(const MapperChip&) = delete;
  MapperChip& operator=(const MapperChip&) = delete;

  // Cartridge
  contracts::hardware::BusDevice& cpuSide() override { return cpuSide_; }
  contracts::hardware::BusDevice& ppuSide() override { return ppuSide_; }
  contracts::hardware::NametableMapping nametableMapping(std::uint16_t ppuAddress) override;
  void reset(bool hard) override;
  void input(const contracts::hardware::InputEvent* event) override;
  bool wantsPpuAddresses() const override;
  void ppuAddressObserved(std::uint16_t address) override;
  // The one circuit, when it hears the addresses through an A12 filter and the script does not;
  // the script's own filter, when it is the only one that hears them.
  contracts::hardware::MapperCircuit* a12Circuit() override;
  // The watching circuit's set when there is one such circuit and the script hears nothing.
  const contracts::hardware::PpuAddressSet* watchedPpuAddresses() const override;
  // kPicture for a write a device or a declared register action handles; a circuit's own
  // answer for its registers; kNothing for RAM the PPU cannot read. kProgram for a script's
  // write when the chip itself has the picture caught up before the script changes anything
  // the PPU sees (scriptWriteAnnouncesPicture), kPicture otherwise.
  contracts::hardware::WriteReach cpuWriteReach(std::uint16_t address,
                                                std::uint8_t value) const override;
  // "hardware.stateUnsupported" with circuits, found devices or a tape hook; nothing written.
  void saveState(std::vector<std::uint8_t>& out) const override;
  // All or nothing: a refused section ("hardware.stateCorrupt") leaves the chip unchanged.
  void loadState(contracts::hardware::StateReader& in) override;
  std::vector<contracts::hardware::CartridgeStorage> storages() const override;
  contracts::hardware::StorageRegion* storage(std::string_view id) override;
  bool pokeStorage(std::string_view id, std::uint64_t offset, std::uint8_t value) override;
  contracts::hardware::CartridgeAddress describeAddress(bool ppuSide,
                                                        std::uint16_t address) const override;
  std::vector<std::string> stateItems() const override;
  std::optional<std::uint32_t> stateValue(std::string_view name) const override;
  const contracts::hardware::CartridgeView* view() const override { return &view_; }
  void setViewListener(contracts::hardware::CartridgeViewListener* listener) override {
    viewListener_ = listener;
  }

  // MapperCartridge
  std::optional<contracts::mappers::ScriptFailure> scriptError() const override;
  std::vector<std::string> logLines() const override;

  const LoadedPlugin& plugin() const { return *plugin_; }
  const std::string& pluginId() const { return plugin_->manifest.id; }
  std::uint32_t nametableMode() const { return nametableMode_; }
  bool irqAsserted() const { return irqMixer_.asserted(); }

  // ScriptBindings: argument refusals are ScriptArgumentErrors.
  void setBank(std::size_t window, std::int64_t bank) override;
  void setOffset(std::size_t window, std::int64_t bytes) override;
  void unmap(std::size_t window) override;
  std::int64_t bankCount(std::size_t window) override;
  void select(std::size_t window, std::size_t storage, std::int64_t bank) override;
  void setAccess(std::size_t window, bool writable) override;
  void setBusConflict(bool enabled) override;
  std::optional<std::uint8_t> peek(std::uint16_t address) override;
  std::uint64_t random(std::uint64_t max) override;
  void setMirroring(std::string_view mode) override;
  void mapNametable(int quarter, std::string_view source, std::int64_t bank) override;
  void assertIrq() override;
  void releaseIrq() override;
  std::uint64_t storageSize(std::size_t storage) override;
  std::uint8_t readStorage(std::size_t storage, std::int64_t offset) override;
  bool writeStorage(std::size_t storage, std::int64_t offset, std::uint8_t value) override;
  std::uint32_t getState(std::size_t state) override;
  void setState(std::size_t state, std::uint32_t value) override;
  void warn(std::string_view message) override;
  bool isDown(std::string_view code) override;
  void setPadButton(std::size_t port, std::string_view button, bool down) override;
  void releasePad(std::size_t port) override;
  int tapeLevel() override;
  void setTapeComparator(std::int16_t low, std::int16_t high, bool invert) override;
  std::uint8_t deviceRead(std::size_t device, std::string_view name, bool sideEffects) override;
  void deviceWrite(std::size_t device, std::string_view name, std::uint8_t value) override;
  std::uint32_t deviceGet(std::size_t device, std::string_view name) override;
  void deviceReset(std::size_t device) override;
  std::uint64_t cycle() override;
  void after(std::string_view name, std::uint64_t cycles) override;
  void cancel(std::string_view name) override;
  void circuitWrite(std::size_t circuit, std::uint16_t address, std::uint8_t value) override;
  std::int64_t circuitGet(std::size_t circuit, std::string_view name) override;
  std::int64_t circuitBank(std::size_t circuit, bool character, std::uint16_t address) override;
  // Refused without a script that hears A12 rises.
  void countLines(const LineCounter& counter) override;

  // EventListener: a timer fired.
  void onEvent(contracts::hardware::MasterTime time, std::int32_t tag) override;

 private:
  template <bool Ppu>
  class Side final : public contracts::hardware::BusDevice {
   public:
    explicit Side(MapperChip& chip) : chip_(&chip) {}
    contracts::hardware::BusValue read(std::uint16_t address) override;
    void write(std::uint16_t address, std::uint8_t value) override;
    contracts::hardware::BusValue peek(std::uint16_t address) override;

   private:
    MapperChip* chip_;
  };

  // The script's onA12 as an A12 circuit: the picture unit steps the filter and hands each
  // counted rise to the script. A script may do anything on a rise, so the CPU never runs
  // past the next one; a rise the script's native line counter takes costs no script call,
  // and the CPU may run past those it will take, counted later at the times it was handed.
  class ScriptA12 final : public contracts::hardware::MapperCircuit {
   public:
    explicit ScriptA12(MapperChip& chip) : chip_(&chip) {}
    void powerOn() override {}
    void reset() override {}
    void acknowledgeIrq() override {}
    void writeRegister(std::uint16_t, std::uint8_t) override {}
    std::optional<std::uint8_t> readRegister(std::uint16_t) override { return std::nullopt; }
    bool answersReads() const override { return false; }
    void ppuAddressObserved(std::uint16_t address) override {
      if (chip_->scriptA12_.observe(address)) countA12Rise();
    }
    contracts::hardware::A12Filter* a12Filter() override { return &chip_->scriptA12_; }
    void countA12Rise() override;
    std::uint32_t a12RisesBeforeIrqChange() const override { return 0; }
    bool wantsA12RiseTimes() const override { return chip_->lineCounter_.has_value(); }
    std::uint32_t a12RisesRunPast(std::uint32_t firstRise,
                                  std::span<const contracts::hardware::MasterTime> times) override {
      return chip_->linesRunPast(firstRise, times);
    }
    void forgetA12RiseTimes() override { chip_->lineRises_.count = 0; }
    bool takeMappingChanged() override { return false; }
    bool translatesPatternAddresses() const override { return false; }
    std::uint16_t translatePatternAddress(std::uint16_t address) override { return address; }
    bool suppliesPpuReads() const override { return false; }
    std::optional<std::uint8_t> readPpu(std::uint16_t,
                                        contracts::hardware::CircuitVideo&) override {
      return std::nullopt;
    }
    std::uint32_t bankSize(contracts::hardware::BankBus, std::uint16_t) const override { return 0; }
    std::uint32_t bankFor(contracts::hardware::BankBus, std::uint16_t) const override { return 0; }
    std::optional<contracts::hardware::Mirroring> mirroring() const override {
      return std::nullopt;
    }
    std::vector<contracts::hardware::StateField> stateFields() const override { return {}; }

   private:
    MapperChip* chip_;
  };

  // What a circuit may read when it supplies pattern bytes itself.
  class CircuitVideo final : public contracts::hardware::CircuitVideo {
   public:
    CircuitVideo(const MapperChip& chip, std::int32_t patternRam)
        : chip_(&chip), patternRam_(patternRam) {}
    std::uint8_t nametableByte(std::uint16_t address) override;
    std::uint8_t characterByte(std::uint32_t offset) override;
    std::uint8_t circuitByte(std::uint32_t offset) override;

   private:
    const MapperChip* chip_;
    std::int32_t patternRam_;
  };

  // One entry per bus address: what answers it. Indices are kept plus one, so that all-zero
  // bytes are an empty slot and a map starts as zeroed pages nobody wrote: the registry builds
  // a chip for every package it trial-loads, and clearing the maps was most of that chip's cost.
  struct AddressSlot {
    std::uint16_t windowTag = 0;
    std::uint16_t regTag = 0;
    std::uint8_t readHandled = 0;
    std::uint8_t writeHandled = 0;
    std::uint16_t deviceTag = 0;
    int window() const { return int{windowTag} - 1; }  // -1: none
    int reg() const { return int{regTag} - 1; }
    int device() const { return int{deviceTag} - 1; }
  };
  static constexpr std::uint32_t kCpuSlots = 65536;
  static constexpr std::uint32_t kPpuSlots = 8192;

  struct WindowBinding {
    // What a bus access reads first, together; data to showsRom are derived from the other
    // fields by refresh().
    std::uint64_t offset = 0;
    std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    std::uint64_t sizeMask = 0;  // size - 1 for a power-of-two size (the wrap is a mask), else 0
    std::uint16_t start = 0;
    bool answers = false;      // mapped onto a non-empty storage
    bool takesWrites = false;  // answers, writable and RAM
    bool showsRom = false;     // answers and ROM (bus conflicts)
    bool mapped = true;
    bool writable = false;
    bool writableByManifest = false;
    std::uint32_t bankSize = 0;
    std::uint32_t storage = 0;  // index into storages_
    std::vector<std::uint32_t> allowed;
    std::uint32_t initialStorage = 0;
    contracts::mappers::WindowInitial initialKind = contracts::mappers::WindowInitial::kFirst;
    std::int64_t initialBank = 0;
  };

  enum class ReadKind : std::uint8_t { kNone = 0, kScript = 1, kValue = 2, kOpen = 3, kState = 4 };

  struct BankAction {
    std::uint32_t window = 0;
    std::uint32_t shift = 0;
    std::uint32_t mask = 0;
  };

  struct RegisterBinding {
    ReadKind readKind = ReadKind::kNone;
    std::uint8_t readValue = 0;
    std::int32_t readState = -1;
    bool releaseIrq = false;
    bool writeScript = false;
    std::int32_t circuit = -1;
    std::int32_t state = -1;
    std::vector<BankAction> banks;
    std::int32_t update = -1;  // table
    std::int32_t into = -1;    // state
  };

  struct TableSource {
    contracts::mappers::IndexSourceKind kind = contracts::mappers::IndexSourceKind::kState;
    std::int32_t state = -1;
    std::uint8_t shift = 0;
    std::uint32_t bits = 0;
  };

  struct TableCache {
    std::string id;
    std::vector<TableSource> sources;
    std::uint32_t mask = 0;
    std::vector<std::uint32_t> values;
    std::vector<std::uint8_t> known;
  };

  struct CircuitBinding {
    std::string id;
    std::unique_ptr<contracts::hardware::MapperCircuit> circuit;
    std::vector<std::uint32_t> prgWindows;
    std::vector<std::uint32_t> chrWindows;
    bool mirroring = false;
    std::int32_t ramWindow = -1;
    std::int32_t patternRam = -1;  // storage
    bool programOnCpu = true;      // its program and RAM windows are all on the CPU bus
  };

  struct RouteEntry {
    std::uint16_t address = 0;
    std::uint16_t mask = 0;
    std::string read;
    std::string write;
  };

  struct DeviceRoute {
    contracts::hardware::CartridgeDevice* device = nullptr;
    std::vector<RouteEntry> entries;
  };

  struct NametableSlot {
    std::int32_t storage = -1;  // -1: the board's nametable RAM
    std::uint64_t bank = 0;     // 1 KiB page of the storage
    std::uint8_t ciramPage = 0;
  };

  struct TimerSlot {
    std::string name;
    contracts::hardware::EventId eventId = 0;
    contracts::hardware::MasterTime time = 0;  // when pending; tells our event from a reused id
  };

  // construction (mapper_chip.cpp)
  void buildStorages(const contracts::mappers::CartridgeImage& image);
  // Which CPU writes the PPU may see: ppuReadsOnlyStorage_, ppuMaySee_, programOnCpu.
  void findWhatPpuSees();
  void buildWindows();
  void buildRegisterSlots();
  void findDevices(const contracts::hardware::CartridgeHardware& hardware);
  void buildTables();
  void buildRegisters();
  void buildCircuits(const contracts::hardware::CircuitCatalog* catalog);
  void buildScript(const contracts::mappers::CartridgeImage& image,
                   contracts::mappers::ScriptLimits limits);
  std::int32_t storageIndex(std::string_view id) const;
  std::int32_t windowIndex(std::string_view id) const;
  std::int32_t stateIndex(std::string_view name) const;
  [[noreturn]] void failConstruction(const std::string& detail) const;

  // windows
  void refresh(WindowBinding& w);
  // The direct view: which window answers each page whole (mapper_chip.cpp), the pages of one
  // window after it moved, the nametable quarters after the wiring changed.
  void findViewPages();
  void showWindow(std::size_t window);
  void nametablesChanged();
  // Script code run by a timer or an event, not by a bus access, may remap.
  void mayRemapOnItsOwn() {
    if (viewListener_ != nullptr) viewListener_->viewMayChange();
  }
  // A script's CPU write may leave the picture's catch-up to the chip: nothing on the PPU side
  // reaches the script or its state (no PPU register, device, onA12 or circuit), so only the
  // bindings below can change what the picture unit sees, and each says so first.
  bool scriptWriteAnnouncesPicture() const {
    return ppuReadsOnlyStorage_ && !scriptWantsA12_ && circuits_.empty() &&
           viewListener_ != nullptr;
  }
  // Within such a write, before the first change the picture unit can see (a pattern window
  // moved, the nametables rewired, storage it shows written, a device driven):
  // a reader running behind the CPU catches up, once.
  void beforePictureChange() {
    if (!announcePicture_) return;
    announcePicture_ = false;
    viewListener_->viewMayChange();
  }
  // A window binding operation's changes are seen only through the PPU's windows.
  void beforeWindowMoves(std::size_t window) {
    if (announcePicture_ && manifest_.windows[window].onPpu) beforePictureChange();
  }
  void bindInitial(WindowBinding& w);
  static std::uint64_t banksOf(const WindowBinding& w, std::uint64_t storageSize);
  void mapBank(WindowBinding& w, std::uint64_t bank);
  // mapBank(w, bank) would leave the window as it is.
  bool showsBank(const WindowBinding& w, std::uint64_t bank) const {
    return w.mapped && w.offset == std::uint64_t{w.bankSize} *
                                       (bank % banksOf(w, storages_[w.storage]->size()));
  }

  // bus (mapper_chip_bus.cpp)
  template <bool Ppu>
  contracts::hardware::BusValue busRead(std::uint16_t address, bool sideEffects);
  template <bool Ppu>
  void busWrite(std::uint16_t address, std::uint8_t value);
  template <bool Ppu>
  contracts::hardware::BusValue registerRead(std::uint16_t address, const AddressSlot& slot,
                                             bool sideEffects);
  template <bool Ppu>
  void registerWrite(std::uint16_t address, std::uint8_t value, const AddressSlot& slot);
  contracts::hardware::BusValue routeRead(std::uint16_t address, const AddressSlot& slot,
                                          bool sideEffects);
  void routeWrite(std::uint16_t address, std::uint8_t value, const AddressSlot& slot);
  // A PPU pattern access after the circuits had their say: remapped address, or a byte.
  bool circuitStep(std::uint16_t& address, std::uint8_t& byte);
  std::optional<std::uint8_t> nametableByte(std::uint16_t address) const;
  void nametableWrite(std::uint16_t address, std::uint8_t value);
  void applyCircuit(CircuitBinding& binding);
  std::optional<std::uint32_t> lookupTable(TableCache& table, std::uint16_t address,
                                           std::uint8_t data);
  void setStateMasked(std::size_t state, std::uint32_t value);

  // script (mapper_chip_bindings.cpp)
  // Runs one call into the script unless it has stopped; false when it did not run to the end.
  template <typename Call>
  bool guarded(const char* stage, Call&& call);
  void recordFailure(const char* stage, const std::string* code, const char* message);
  void cancelTimers();
  // Cancels the timer's pending event, if it is still ours, and marks it idle.
  void dropEvent(std::size_t index);
  void onTapeEdge(bool level, std::uint64_t eighths);
  void hookDevices();
  void unhook();
  WindowBinding& windowAt(std::size_t window) { return windows_.at(window); }

  // state (mapper_chip_state.cpp)
  void requireStatable(const char* what) const;

  std::shared_ptr<const LoadedPlugin> plugin_;
  const contracts::mappers::PluginManifest& manifest_;
  contracts::hardware::CartridgeHost& host_;
  contracts::hardware::TapeLine* tapeLine_ = nullptr;
  bool tapeEdgeHooked_ = false;
  contracts::hardware::Scheduler* scheduler_ = nullptr;
  std::uint64_t cpuDivider_ = 1;
  std::vector<TimerSlot> timers_;
  IrqMixer irqMixer_;
  std::uint32_t scriptIrqSource_ = 0;
  std::vector<CircuitBinding> circuits_;
  bool circuitsRemapPpu_ = false;
  bool circuitsSupplyVideo_ = false;
  std::int32_t chrRom_ = -1;  // storage
  std::vector<DeviceRoute> deviceRoutes_;
  std::vector<contracts::hardware::CartridgeDevice*> devices_;
  std::vector<std::string> deviceIds_;
  bool deviceEventsHooked_ = false;
  // The script's A12 filter: a rise counts after four low addresses.
  contracts::hardware::A12Filter scriptA12_{4, 0, false, 0};
  ScriptA12 scriptA12Circuit_{*this};
  bool scriptWantsA12_ = false;
  // The script's native line counter (countLines).
  std::optional<LineCounter> lineCounter_;
  // A rise the line counter counts; false leaves the rise to the script.
  bool countLine();
  // How many of the coming rises (times[i] that of rise firstRise + i) the line counter will
  // take as things stand, with their times kept for countLine.
  std::uint32_t linesRunPast(std::uint32_t firstRise,
                             std::span<const contracts::hardware::MasterTime> times);
  struct LineRises {
    std::uint32_t first = 0;  // the filter's count after the first kept rise
    std::uint32_t count = 0;
    std::array<contracts::hardware::MasterTime, 64> times{};
  } lineRises_;
  std::vector<std::uint8_t> padButtons_;
  std::set<std::string, std::less<>> keysDown_;
  std::vector<std::unique_ptr<StorageBlock>> storages_;
  // False when a PPU access may reach a register, a device or the script, which may read
  // anything; then every CPU write counts as reaching the picture.
  bool ppuReadsOnlyStorage_ = false;
  // Per storage: a PPU window, a circuit or a custom nametable may show it.
  std::vector<std::uint8_t> ppuMaySee_;
  std::vector<WindowBinding> windows_;
  platform::ZeroedPages slotPages_;  // both maps, CPU first
  AddressSlot* cpuMap_ = nullptr;    // kCpuSlots
  AddressSlot* ppuMap_ = nullptr;    // kPpuSlots
  std::vector<std::uint32_t> stateValues_;
  std::vector<std::uint32_t> stateMasks_;
  std::vector<RegisterBinding> registers_;
  std::vector<TableCache> tables_;
  std::int32_t tapeTimerSamples_ = -1;
  std::int32_t tapeTimerTicks_ = -1;
  std::uint32_t nametableMode_ = kHorizontal;
  std::uint32_t initialNametableMode_ = kHorizontal;
  std::array<NametableSlot, 4> nametableSlots_{};
  bool busConflict_ = false;
  std::uint32_t randomState_ = kRandomSeed;
  std::array<std::uint8_t, 4096> fourScreenRam_{};
  bool scriptStopped_ = false;
  // When the script's frame budget opens again (scheduler time); 0 after a reset or a state
  // load, so the next call opens a fresh frame.
  contracts::hardware::MasterTime budgetFrameEnd_ = 0;
  contracts::mappers::ScriptFailure failure_;
  // Swapped in when even the failure record cannot be built (out of memory).
  contracts::mappers::ScriptFailure spareFailure_;
  std::vector<std::string> logLines_;
  Side<false> cpuSide_{*this};
  Side<true> ppuSide_{*this};
  std::unique_ptr<ScriptContext> script_;
  // Per page of the CPU's 64 KB and the PPU's $0000-$1FFF: the window that answers every
  // address of it with nothing else in the way, or -1.
  std::array<std::int16_t, 256> cpuPageWindow_{};
  std::array<std::int16_t, 32> ppuPageWindow_{};
  // Per window, the pages of each map between its first and its last in those tables, so
  // that a bank switch looks at its own pages only (empty until the tables are found).
  struct PageSpan {
    std::uint16_t cpuFirst = 0;
    std::uint16_t cpuEnd = 0;
    std::uint16_t ppuFirst = 0;
    std::uint16_t ppuEnd = 0;
  };
  std::vector<PageSpan> windowPageSpans_;
  contracts::hardware::CartridgeView view_;
  contracts::hardware::CartridgeViewListener* viewListener_ = nullptr;
  // Set while a script's CPU write runs that cpuWriteReach left to beforePictureChange.
  bool announcePicture_ = false;
};

template <typename Call>
bool MapperChip::guarded(const char* stage, Call&& call) {
  if (scriptStopped_ || !script_) return false;
  if (scheduler_ != nullptr) {
    // One NTSC frame of CPU cycles shares one budget of script time.
    constexpr contracts::hardware::MasterTime kBudgetFrameCycles = 29781;
    const contracts::hardware::MasterTime now = scheduler_->now();
    if (now >= budgetFrameEnd_) {
      budgetFrameEnd_ =
          now + kBudgetFrameCycles * static_cast<contracts::hardware::MasterTime>(cpuDivider_);
      script_->startFrame();
    }
  }
  try {
    call();
    return true;
  } catch (const shared::CoreError& error) {
    recordFailure(stage, &error.code(), error.what());
  } catch (const std::exception& error) {
    // Out of memory or a fault of the host: the script stops, the machine goes on.
    recordFailure(stage, nullptr, error.what());
  } catch (...) {
    recordFailure(stage, nullptr, nullptr);
  }
  return false;
}

}  // namespace velbra::infra::mappers
