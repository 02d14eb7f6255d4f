#include "logic/machine_debug/breakpoint_table.hpp"

#include <algorithm>

#include "shared/core_error.hpp"

namespace velbra::logic::machine_debug {

using contracts::hardware::Breakpoint;
using contracts::hardware::BreakpointHit;
using contracts::hardware::BreakpointKind;

void BreakpointTable::onAccess(std::int32_t kind, std::uint16_t address, std::uint8_t value) {
  if (pending_ || enabledAccess_ == 0) return;
  if (kind == contracts::hardware::kAccessRead) {
    check(BreakpointKind::read, AccessRecord{address, value, false});
  } else if (kind == contracts::hardware::kAccessWrite) {
    check(BreakpointKind::write, AccessRecord{address, value, true});
  }
}

Breakpoint BreakpointTable::add(BreakpointKind kind, std::uint16_t start, std::uint16_t end,
                                std::string_view condition) {
  const bool addressKind = contracts::hardware::isAddressKind(kind);
  if (addressKind && start > end) {
    throw shared::CoreError("hardware.invalidBreakpoint", "断点地址范围的起点大于终点");
  }
  if (entries_.size() >= kMaxEntries) {
    throw shared::CoreError("hardware.breakpointLimit",
                            "断点最多 " + std::to_string(kMaxEntries) + " 个");
  }
  Entry entry;
  if (!condition.empty()) entry.condition = compileCondition(condition);
  entry.record.id = nextId_++;
  entry.record.kind = kind;
  entry.record.address = addressKind ? start : 0;
  entry.record.endAddress = addressKind ? end : 0;
  entry.record.condition = std::string(condition);
  entries_.push_back(std::move(entry));
  recount();
  return entries_.back().record;
}

std::optional<Breakpoint> BreakpointTable::update(std::uint32_t id, std::optional<bool> enabled,
                                                  std::optional<std::string_view> condition) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [id](const Entry& entry) { return entry.record.id == id; });
  if (found == entries_.end()) return std::nullopt;
  if (condition) {
    // Compile before touching anything, so a bad text leaves the entry as it was.
    std::optional<ConditionExpression> compiled;
    if (!condition->empty()) compiled = compileCondition(*condition);
    found->condition = std::move(compiled);
    found->record.condition = std::string(*condition);
  }
  if (enabled) found->record.enabled = *enabled;
  recount();
  return found->record;
}

bool BreakpointTable::remove(std::uint32_t id) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [id](const Entry& entry) { return entry.record.id == id; });
  if (found == entries_.end()) return false;
  entries_.erase(found);
  recount();
  return true;
}

std::size_t BreakpointTable::clear() {
  const std::size_t removed = entries_.size();
  entries_.clear();
  recount();
  pending_ = false;
  return removed;
}

std::vector<Breakpoint> BreakpointTable::list() const {
  std::vector<Breakpoint> records;
  records.reserve(entries_.size());
  for (const Entry& entry : entries_) records.push_back(entry.record);
  return records;
}

bool BreakpointTable::checkExecute(std::uint16_t pc) {
  if (enabledExecute_ == 0) return false;
  return check(BreakpointKind::execute, AccessRecord{pc, 0, false});
}

bool BreakpointTable::checkEvent(BreakpointKind kind, std::uint16_t address) {
  if (pending_ || enabledEvent_ == 0 || contracts::hardware::isAddressKind(kind)) return false;
  return check(kind, AccessRecord{address, 0, false});
}

BreakpointHit BreakpointTable::takeHit() {
  BreakpointHit taken = hit_;
  taken.present = pending_;
  pending_ = false;
  return taken;
}

bool BreakpointTable::check(BreakpointKind kind, const AccessRecord& access) {
  const bool addressKind = contracts::hardware::isAddressKind(kind);
  for (Entry& entry : entries_) {
    Breakpoint& record = entry.record;
    if (!record.enabled || record.kind != kind) continue;
    if (addressKind && (access.address < record.address || access.address > record.endAddress)) {
      continue;
    }
    if (entry.condition) {
      if (context_ == nullptr || !entry.condition->holds(*context_, access)) continue;
    }
    ++record.hits;
    hit_ = BreakpointHit{record.id, kind, access.address, access.value, false};
    pending_ = true;
    return true;
  }
  return false;
}

void BreakpointTable::recount() {
  enabledExecute_ = 0;
  enabledAccess_ = 0;
  enabledEvent_ = 0;
  for (const Entry& entry : entries_) {
    if (!entry.record.enabled) continue;
    switch (entry.record.kind) {
      case BreakpointKind::execute:
        ++enabledExecute_;
        break;
      case BreakpointKind::read:
      case BreakpointKind::write:
        ++enabledAccess_;
        break;
      case BreakpointKind::irq:
      case BreakpointKind::nmi:
      case BreakpointKind::brk:
      case BreakpointKind::reset:
        ++enabledEvent_;
        break;
    }
  }
}

}  // namespace velbra::logic::machine_debug
