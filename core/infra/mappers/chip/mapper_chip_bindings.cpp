// What the script's operations do to the chip, and what makes the chip call the script:
// timers, input, tape edges. Every call into the script passes the guard, which turns any
// failure into the chip's failure record and stops the script until a reset or a load.

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <variant>

#include "infra/mappers/chip/mapper_chip.hpp"

namespace velbra::infra::mappers {

namespace hw = contracts::hardware;
namespace mp = contracts::mappers;

namespace {

[[noreturn]] void refuse(const std::string& message) {
  throw ScriptArgumentError(message);
}

}  // namespace

void MapperChip::recordFailure(const char* stage, const std::string* code, const char* message) {
  scriptStopped_ = true;
  try {
    if (code != nullptr) {
      failure_ = mp::ScriptFailure{*code, pluginId(), message};
    } else {
      failure_ = mp::ScriptFailure{"mappers.scriptError", pluginId(),
                                   "插件 " + pluginId() + " 的脚本在 " + stage +
                                       " 时出错：宿主内部错误：" +
                                       (message != nullptr ? message : "未知的异常")};
    }
  } catch (...) {
    // No memory even for the record: the one built with the chip stands in.
    std::swap(failure_, spareFailure_);
  }
}

// --- windows ------------------------------------------------------------------------------

void MapperChip::setBank(std::size_t window, std::int64_t bank) {
  WindowBinding& w = windowAt(window);
  if (bank < 0) refuse("bank 不能为负数");
  // The bank a window already shows (a script that sets every bank again after one register
  // write): nothing moves, for the picture unit or the view.
  if (showsBank(w, static_cast<std::uint64_t>(bank))) return;
  beforeWindowMoves(window);
  mapBank(w, static_cast<std::uint64_t>(bank));
}

void MapperChip::setOffset(std::size_t window, std::int64_t bytes) {
  WindowBinding& w = windowAt(window);
  if (bytes < 0) refuse("偏移不能为负数");
  beforeWindowMoves(window);
  const std::uint64_t size = storages_[w.storage]->size();
  w.mapped = true;
  w.offset = size == 0 ? 0 : static_cast<std::uint64_t>(bytes) % size;
  refresh(w);
}

void MapperChip::unmap(std::size_t window) {
  WindowBinding& w = windowAt(window);
  beforeWindowMoves(window);
  w.mapped = false;
  refresh(w);
}

std::int64_t MapperChip::bankCount(std::size_t window) {
  const WindowBinding& w = windowAt(window);
  return static_cast<std::int64_t>(banksOf(w, storages_[w.storage]->size()));
}

void MapperChip::select(std::size_t window, std::size_t storage, std::int64_t bank) {
  WindowBinding& w = windowAt(window);
  storages_.at(storage);
  if (std::find(w.allowed.begin(), w.allowed.end(), storage) == w.allowed.end()) {
    refuse("这个窗口不能切到该存储区，清单里没有列出");
  }
  // Checked before anything changes, so a refused select leaves the window as it was.
  if (bank < 0) refuse("bank 不能为负数");
  if (w.storage == storage && showsBank(w, static_cast<std::uint64_t>(bank))) return;
  beforeWindowMoves(window);
  w.storage = static_cast<std::uint32_t>(storage);
  mapBank(w, static_cast<std::uint64_t>(bank));
}

void MapperChip::setAccess(std::size_t window, bool writable) {
  WindowBinding& w = windowAt(window);
  beforeWindowMoves(window);
  w.writable = writable;
  refresh(w);
}

void MapperChip::setBusConflict(bool enabled) {
  busConflict_ = enabled;
}

std::optional<std::uint8_t> MapperChip::peek(std::uint16_t address) {
  const AddressSlot& slot = cpuMap_[address];
  if (slot.window() < 0) return std::nullopt;
  const WindowBinding& w = windows_[static_cast<std::size_t>(slot.window())];
  if (!w.answers) return std::nullopt;
  std::uint64_t position = w.offset + static_cast<std::uint16_t>(address - w.start);
  if (position >= w.size) position = w.sizeMask != 0 ? position & w.sizeMask : position % w.size;
  return w.data[position];
}

std::uint64_t MapperChip::random(std::uint64_t max) {
  std::uint32_t x = randomState_;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  randomState_ = x;
  return max == 0 ? 0 : x % max;
}

// --- nametables and IRQ -------------------------------------------------------------------

void MapperChip::setMirroring(std::string_view mode) {
  static constexpr std::pair<std::string_view, std::uint32_t> kModes[] = {
      {"horizontal", kHorizontal},
      {"vertical", kVertical},
      {"single0", kSingle0},
      {"single1", kSingle1},
      {"four", kFour}};
  for (const auto& [name, value] : kModes) {
    if (name == mode) {
      // The mode the nametables are wired by already: nothing moves.
      if (nametableMode_ == value) return;
      beforePictureChange();
      nametableMode_ = value;
      nametablesChanged();
      return;
    }
  }
  refuse("名称表连法必须是 horizontal、vertical、single0、single1 或 four");
}

void MapperChip::mapNametable(int quarter, std::string_view source, std::int64_t bank) {
  // The mode may change before a refusal: the view follows whichever way this ends.
  struct Shown {
    MapperChip* chip;
    ~Shown() { chip->nametablesChanged(); }
  } shown{this};
  beforePictureChange();
  NametableSlot& slot = nametableSlots_.at(static_cast<std::size_t>(quarter));
  if (manifest_.nametable != mp::NametableMode::kCustom) {
    refuse("清单的 nametable 不是 custom，不能逐个映射名称表");
  }
  if (bank < 0) refuse("bank 不能为负数");
  nametableMode_ = kCustom;
  if (source == "ciram0" || source == "ciram1") {
    slot = NametableSlot{-1, 0, static_cast<std::uint8_t>(source == "ciram1" ? 1 : 0)};
    return;
  }
  const std::int32_t index = storageIndex(source);
  if (index < 0) {
    refuse("名称表的来源必须是 'ciram0'、'ciram1' 或清单里的存储区：" + std::string(source));
  }
  slot = NametableSlot{index, static_cast<std::uint64_t>(bank), 0};
}

void MapperChip::assertIrq() {
  irqMixer_.set(scriptIrqSource_, true);
}

void MapperChip::releaseIrq() {
  irqMixer_.set(scriptIrqSource_, false);
}

// --- storages and state -------------------------------------------------------------------

std::uint64_t MapperChip::storageSize(std::size_t storage) {
  return storages_.at(storage)->size();
}

std::uint8_t MapperChip::readStorage(std::size_t storage, std::int64_t offset) {
  const StorageBlock& block = *storages_.at(storage);
  if (offset < 0 || static_cast<std::uint64_t>(offset) >= block.size()) refuse("存储区的偏移越界");
  return block.view()[static_cast<std::size_t>(offset)];
}

bool MapperChip::writeStorage(std::size_t storage, std::int64_t offset, std::uint8_t value) {
  StorageBlock& block = *storages_.at(storage);
  if (offset < 0 || static_cast<std::uint64_t>(offset) >= block.size()) refuse("存储区的偏移越界");
  if (ppuMaySee_[storage] != 0) beforePictureChange();
  return block.write(static_cast<std::uint64_t>(offset), value);
}

std::uint32_t MapperChip::getState(std::size_t state) {
  return stateValues_.at(state);
}

void MapperChip::setState(std::size_t state, std::uint32_t value) {
  stateValues_.at(state) = value & stateMasks_.at(state);
}

void MapperChip::warn(std::string_view message) {
  if (message.size() > kMaxLogBytes) {
    std::size_t cut = kMaxLogBytes;
    // Back to the start of the character the cut would split.
    while (cut > 0 && (static_cast<std::uint8_t>(message[cut]) & 0xC0) == 0x80) --cut;
    message = message.substr(0, cut);
  }
  logLines_.emplace_back(message);
  if (logLines_.size() > kMaxLogLines) logLines_.erase(logLines_.begin());
}

// --- keys and pads ------------------------------------------------------------------------

bool MapperChip::isDown(std::string_view code) {
  return keysDown_.find(code) != keysDown_.end();
}

void MapperChip::setPadButton(std::size_t port, std::string_view button, bool down) {
  static constexpr std::string_view kButtons[] = {"a",  "b",    "select", "start",
                                                  "up", "down", "left",   "right"};
  std::uint8_t& held = padButtons_.at(port);
  for (std::size_t bit = 0; bit < 8; ++bit) {
    if (kButtons[bit] != button) continue;
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    held = down ? static_cast<std::uint8_t>(held | mask) : static_cast<std::uint8_t>(held & ~mask);
    host_.setPad(static_cast<std::uint32_t>(port), held);
    return;
  }
  refuse("按键必须是 a、b、select、start、up、down、left 或 right");
}

void MapperChip::releasePad(std::size_t port) {
  padButtons_.at(port) = 0;
  host_.setPad(static_cast<std::uint32_t>(port), 0);
}

void MapperChip::input(const hw::InputEvent* event) {
  if (!script_ || event == nullptr) return;
  if (const auto* mouse = std::get_if<hw::MouseInput>(event)) {
    if (script_->hasMouse()) {
      mayRemapOnItsOwn();
      guarded("onMouse", [&] { script_->onMouse(*mouse); });
    }
    return;
  }
  if (const auto* key = std::get_if<hw::KeyInput>(event)) {
    if (key->down) {
      keysDown_.insert(key->code);
    } else if (const auto found = keysDown_.find(key->code); found != keysDown_.end()) {
      keysDown_.erase(found);
    }
    if (script_->hasKey()) {
      mayRemapOnItsOwn();
      guarded("onKey", [&] { script_->onKey(*key); });
    }
  }
}

// --- tape ---------------------------------------------------------------------------------

int MapperChip::tapeLevel() {
  if (tapeLine_ == nullptr) refuse("当前主机没有磁带机");
  return tapeLine_->readLevel() ? 1 : 0;
}

void MapperChip::setTapeComparator(std::int16_t low, std::int16_t high, bool invert) {
  if (tapeLine_ == nullptr) refuse("当前主机没有磁带机");
  tapeLine_->setComparator(
      hw::ComparatorSettings{low, high, static_cast<std::uint8_t>(invert ? 1 : 0), 0});
}

void MapperChip::onTapeEdge(bool level, std::uint64_t eighths) {
  if (manifest_.tape && manifest_.tape->timer) {
    const mp::TapeTimerSpec& timer = *manifest_.tape->timer;
    const auto samples = static_cast<std::size_t>(tapeTimerSamples_);
    const auto ticks = static_cast<std::size_t>(tapeTimerTicks_);
    stateValues_[samples] =
        static_cast<std::uint32_t>((stateValues_[samples] + eighths) & stateMasks_[samples]);
    if (!level) {
      const std::uint64_t scaled = std::uint64_t{timer.scaleNumerator} * stateValues_[samples] /
                                   (std::uint64_t{timer.scaleDenominator} * 8);
      stateValues_[ticks] =
          static_cast<std::uint32_t>((stateValues_[ticks] + scaled) & stateMasks_[ticks]);
      stateValues_[samples] = 0;
      if (timer.irq) irqMixer_.set(scriptIrqSource_, true);
    }
  }
  if (script_ && script_->hasTapeEdge()) {
    const auto whole = static_cast<std::uint32_t>((eighths + 4) >> 3);
    mayRemapOnItsOwn();
    guarded("onTapeEdge", [&] { script_->onTapeEdge(level ? 1 : 0, whole); });
  }
}

// --- devices ------------------------------------------------------------------------------

std::uint8_t MapperChip::deviceRead(std::size_t device, std::string_view name, bool sideEffects) {
  return devices_.at(device)->read(name, sideEffects);
}

void MapperChip::deviceWrite(std::size_t device, std::string_view name, std::uint8_t value) {
  beforePictureChange();
  devices_.at(device)->write(name, value);
}

std::uint32_t MapperChip::deviceGet(std::size_t device, std::string_view name) {
  hw::CartridgeDevice* target = devices_.at(device);
  try {
    return target->get(name);
  } catch (const std::out_of_range& error) {
    refuse(error.what());
  }
}

void MapperChip::deviceReset(std::size_t device) {
  beforePictureChange();
  devices_.at(device)->reset(true);
}

// --- timers -------------------------------------------------------------------------------

std::uint64_t MapperChip::cycle() {
  if (scheduler_ == nullptr) refuse("当前主机没有调度器");
  return static_cast<std::uint64_t>(scheduler_->now()) / cpuDivider_;
}

void MapperChip::after(std::string_view name, std::uint64_t cycles) {
  if (scheduler_ == nullptr) refuse("当前主机没有调度器");
  auto found = std::find_if(timers_.begin(), timers_.end(),
                            [&](const TimerSlot& t) { return t.name == name; });
  if (found == timers_.end()) {
    if (timers_.size() == kMaxTimers)
      refuse("计时的名字太多，最多 " + std::to_string(kMaxTimers) + " 个");
    timers_.push_back(TimerSlot{std::string(name), 0, 0});
    found = timers_.end() - 1;
  }
  const auto tag = static_cast<std::int32_t>(found - timers_.begin());
  dropEvent(static_cast<std::size_t>(tag));
  const auto time = scheduler_->now() + static_cast<hw::MasterTime>(cycles * cpuDivider_);
  found->eventId = scheduler_->schedule(time, *this, tag);
  found->time = time;
}

void MapperChip::cancel(std::string_view name) {
  if (scheduler_ == nullptr) refuse("当前主机没有调度器");
  for (std::size_t i = 0; i < timers_.size(); ++i) {
    if (timers_[i].name != name) continue;
    dropEvent(i);
    return;
  }
}

void MapperChip::dropEvent(std::size_t index) {
  TimerSlot& timer = timers_[index];
  if (timer.eventId == 0) return;
  // After the machine restored its timeline an old id may name another part's event.
  const auto pending = scheduler_ != nullptr ? scheduler_->pending(timer.eventId) : std::nullopt;
  if (pending && pending->time == timer.time && pending->tag == static_cast<std::int32_t>(index)) {
    scheduler_->cancel(timer.eventId);
  }
  timer.eventId = 0;
}

void MapperChip::cancelTimers() {
  for (std::size_t i = 0; i < timers_.size(); ++i) dropEvent(i);
}

void MapperChip::onEvent(hw::MasterTime /*time*/, std::int32_t tag) {
  if (tag < 0 || static_cast<std::size_t>(tag) >= timers_.size()) return;
  timers_[static_cast<std::size_t>(tag)].eventId = 0;
  if (!script_ || !script_->hasTimer()) return;
  mayRemapOnItsOwn();
  guarded("onTimer", [&] {
    // A copy: the script may add timers, which moves the list.
    const std::string name = timers_[static_cast<std::size_t>(tag)].name;
    script_->onTimer(name);
  });
}

void MapperChip::countLines(const LineCounter& counter) {
  if (!scriptWantsA12_) refuse("脚本没有 onA12，不能逐行计数");
  if (scheduler_ == nullptr) refuse("当前主机没有调度器");
  lineCounter_ = counter;
  lineRises_.count = 0;
}

// --- circuits -----------------------------------------------------------------------------

void MapperChip::circuitWrite(std::size_t circuit, std::uint16_t address, std::uint8_t value) {
  CircuitBinding& binding = circuits_.at(circuit);
  binding.circuit->writeRegister(address, value);
  applyCircuit(binding);
}

std::int64_t MapperChip::circuitGet(std::size_t circuit, std::string_view name) {
  for (const hw::StateField& field : circuits_.at(circuit).circuit->stateFields()) {
    if (field.name == name) return static_cast<std::int64_t>(field.value);
  }
  refuse("电路没有这一项状态：" + std::string(name));
}

std::int64_t MapperChip::circuitBank(std::size_t circuit, bool character, std::uint16_t address) {
  const auto bus = character ? hw::BankBus::kCharacter : hw::BankBus::kProgram;
  return circuits_.at(circuit).circuit->bankFor(bus, address);
}

}  // namespace velbra::infra::mappers
