// The cartridge's saved-state section "MAPR". Save and load follow one order; keep them side
// by side. A load reads and checks the whole section first and only then replaces the chip's
// state, so a refused section changes nothing.

#include <algorithm>
#include <cstring>

#include "infra/mappers/chip/mapper_chip.hpp"

namespace velbra::infra::mappers {

namespace hw = contracts::hardware;

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

}  // namespace

void MapperChip::requireStatable(const char* what) const {
  if (!circuits_.empty() || !devices_.empty() || tapeEdgeHooked_) {
    throw shared::CoreError("hardware.stateUnsupported",
                            "插件 " + pluginId() + " 用到了电路、设备或磁带，暂不支持" + what);
  }
}

void MapperChip::saveState(std::vector<std::uint8_t>& out) const {
  requireStatable("存档");
  hw::appendTag(out, "MAPR");
  hw::appendString(out, pluginId());
  hw::appendU32(out, static_cast<std::uint32_t>(storages_.size()));
  for (const auto& block : storages_) {
    hw::appendU32(out, static_cast<std::uint32_t>(block->size()));
    if (block->isRam()) hw::appendBytes(out, block->view());
  }
  hw::appendU32(out, static_cast<std::uint32_t>(windows_.size()));
  for (const WindowBinding& w : windows_) {
    hw::appendU64(out, w.offset);
    hw::appendBool(out, w.mapped);
    hw::appendBool(out, w.writable);
    hw::appendU32(out, w.storage);
  }
  hw::appendU32(out, static_cast<std::uint32_t>(stateValues_.size()));
  for (std::uint32_t value : stateValues_) hw::appendU32(out, value);
  hw::appendByte(out, nametableMode_);
  for (const NametableSlot& slot : nametableSlots_) {
    hw::appendU32(out, slot.storage < 0 ? kNone : static_cast<std::uint32_t>(slot.storage));
    hw::appendU64(out, slot.bank);
    hw::appendByte(out, slot.ciramPage);
  }
  hw::appendBool(out, busConflict_);
  hw::appendU32(out, randomState_);
  hw::appendU32(out, irqMixer_.sourceCount());
  for (std::uint32_t i = 0; i < irqMixer_.sourceCount(); ++i) {
    hw::appendBool(out, (irqMixer_.bits() >> i & 1u) != 0);
  }
  hw::appendBool(out, scriptA12_.high);
  hw::appendU32(out, scriptA12_.lowCount);
  hw::appendU32(out, static_cast<std::uint32_t>(padButtons_.size()));
  hw::appendBytes(out, padButtons_);
  hw::appendU32(out, static_cast<std::uint32_t>(keysDown_.size()));
  for (const std::string& key : keysDown_) hw::appendString(out, key);
  hw::appendBytes(out, fourScreenRam_);
  hw::appendU32(out, static_cast<std::uint32_t>(timers_.size()));
  for (std::size_t i = 0; i < timers_.size(); ++i) {
    const TimerSlot& timer = timers_[i];
    hw::appendString(out, timer.name);
    const auto pending = scheduler_ != nullptr && timer.eventId != 0
                             ? scheduler_->pending(timer.eventId)
                             : std::nullopt;
    if (!pending || pending->time != timer.time) {
      hw::appendByte(out, 0);
      continue;
    }
    hw::appendByte(out, 1);
    hw::appendU64(out, timer.eventId);
    hw::appendU64(out, static_cast<std::uint64_t>(pending->time));
    hw::appendU32(out, static_cast<std::uint32_t>(pending->tag));
  }
}

void MapperChip::loadState(hw::StateReader& in) {
  requireStatable("读档");
  in.expectTag("MAPR");
  if (in.readString() != pluginId()) throw hw::stateCorruptError("存档不是这个插件的卡带");

  // Everything is read into these first; the chip is touched only once the section is whole.
  if (in.readU32() != storages_.size()) throw hw::stateCorruptError("卡带的存储区数量与存档不同");
  std::vector<std::vector<std::uint8_t>> ram(storages_.size());
  for (std::size_t i = 0; i < storages_.size(); ++i) {
    const StorageBlock& block = *storages_[i];
    if (in.readU32() != block.size()) throw hw::stateCorruptError("卡带的存储区容量与存档不同");
    if (!block.isRam()) continue;
    if (in.remaining() < block.size()) throw hw::stateCorruptError("状态的字节不够，存档不完整");
    ram[i].resize(block.size());
    in.readBytes(ram[i]);
  }

  struct WindowState {
    std::uint64_t offset;
    bool mapped;
    bool writable;
    std::uint32_t storage;
  };
  if (in.readU32() != windows_.size()) throw hw::stateCorruptError("卡带的窗口数量与存档不同");
  std::vector<WindowState> windows;
  windows.reserve(windows_.size());
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    WindowState w{};
    w.offset = in.readU64();
    w.mapped = in.readBool();
    w.writable = in.readBool();
    w.storage = in.readU32();
    if (w.storage != kNone && w.storage >= storages_.size()) {
      throw hw::stateCorruptError("存储区的编号超出范围");
    }
    if (w.storage == kNone || w.offset > storages_[w.storage]->size()) {
      throw hw::stateCorruptError("窗口的位置超出存储区");
    }
    windows.push_back(w);
  }

  if (in.readU32() != stateValues_.size())
    throw hw::stateCorruptError("卡带的状态项数量与存档不同");
  std::vector<std::uint32_t> values(stateValues_.size());
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = in.readU32() & stateMasks_[i];

  const std::uint32_t mode = in.readU8();
  std::array<NametableSlot, 4> slots{};
  for (NametableSlot& slot : slots) {
    const std::uint32_t storage = in.readU32();
    if (storage != kNone && storage >= storages_.size())
      throw hw::stateCorruptError("存储区的编号超出范围");
    slot.storage = storage == kNone ? -1 : static_cast<std::int32_t>(storage);
    slot.bank = in.readU64();
    slot.ciramPage = in.readU8() != 0 ? 1 : 0;
  }
  const bool busConflict = in.readBool();
  const std::uint32_t randomState = in.readU32();

  if (in.readU32() != irqMixer_.sourceCount())
    throw hw::stateCorruptError("卡带的 IRQ 来源数量与存档不同");
  std::uint32_t irqBits = 0;
  for (std::uint32_t i = 0; i < irqMixer_.sourceCount(); ++i) {
    if (in.readBool()) irqBits |= std::uint32_t{1} << i;
  }
  const bool a12High = in.readBool();
  const std::uint32_t a12LowCount = in.readU32();

  std::vector<std::uint8_t> pads = in.readBlob();
  if (pads.size() != padButtons_.size()) throw hw::stateCorruptError("手柄口数量与存档不同");
  std::set<std::string, std::less<>> keys;
  const std::uint32_t keyCount = in.readCount(256);
  for (std::uint32_t i = 0; i < keyCount; ++i) keys.insert(in.readString());
  if (in.remaining() < fourScreenRam_.size())
    throw hw::stateCorruptError("状态的字节不够，存档不完整");
  std::array<std::uint8_t, 4096> fourScreen{};
  in.readBytes(fourScreen);

  // A pending event keeps its saved id, which must be one the scheduler could have given and
  // not the id of another part's event.
  auto ownsPending = [this](hw::EventId id) {
    for (std::size_t i = 0; i < timers_.size(); ++i) {
      const TimerSlot& timer = timers_[i];
      if (timer.eventId != id) continue;
      const auto pending = scheduler_->pending(id);
      return pending && pending->time == timer.time && pending->tag == static_cast<std::int32_t>(i);
    }
    return false;
  };
  struct Restored {
    hw::EventId id;
    hw::MasterTime time;
    std::int32_t tag;
  };
  const std::uint32_t timerCount = in.readU32();
  if (timerCount > kMaxTimers) throw hw::stateCorruptError("状态里的数量超出合理范围");
  std::vector<TimerSlot> timers;
  std::vector<Restored> restored;
  for (std::uint32_t i = 0; i < timerCount; ++i) {
    TimerSlot timer{in.readString(), 0, 0};
    if (in.readU8() != 0) {
      if (scheduler_ == nullptr)
        throw hw::stateCorruptError("存档里有计时事件，但这台主机没有调度器");
      const hw::EventId id = in.readU64();
      const auto time = static_cast<hw::MasterTime>(in.readU64());
      const auto tag = static_cast<std::int32_t>(in.readU32());
      hw::checkStateTime(time, scheduler_->now());
      const bool repeated = std::any_of(restored.begin(), restored.end(),
                                        [id](const Restored& r) { return r.id == id; });
      if (id == 0 || id >= scheduler_->nextId() || repeated ||
          tag != static_cast<std::int32_t>(i) || (scheduler_->pending(id) && !ownsPending(id))) {
        throw hw::stateCorruptError("状态里的事件编号超出合理范围");
      }
      timer.eventId = id;
      timer.time = time;
      restored.push_back({id, time, tag});
    }
    timers.push_back(std::move(timer));
  }

  // The section is whole: replace the chip's state.
  for (std::size_t i = 0; i < storages_.size(); ++i) {
    if (!ram[i].empty()) std::memcpy(storages_[i]->bytes(), ram[i].data(), ram[i].size());
  }
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    WindowBinding& w = windows_[i];
    w.storage = windows[i].storage;
    w.offset = windows[i].offset;
    w.mapped = windows[i].mapped;
    w.writable = windows[i].writable;
    refresh(w);
  }
  stateValues_.swap(values);
  nametableMode_ = mode;
  nametableSlots_ = slots;
  nametablesChanged();
  busConflict_ = busConflict;
  randomState_ = randomState;
  irqMixer_.restoreBits(irqBits);
  scriptA12_.high = a12High;
  scriptA12_.lowCount = a12LowCount;
  padButtons_.swap(pads);
  keysDown_.swap(keys);
  fourScreenRam_ = fourScreen;
  cancelTimers();
  timers_.swap(timers);
  for (const Restored& r : restored) scheduler_->scheduleWithId(r.id, r.time, *this, r.tag);
  scriptStopped_ = false;
  budgetFrameEnd_ = 0;
  lineRises_.count = 0;
}

}  // namespace velbra::infra::mappers
