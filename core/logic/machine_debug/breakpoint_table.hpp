#pragma once
// The breakpoints of one CPU. The debug kit asks it before instructions, at interrupts and
// resets, and (as an access probe) at every bus read and write; the first enabled entry whose
// kind, range and condition match hits, and its hit waits in one pending record.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/hardware/breakpoint.hpp"
#include "contracts/hardware/bus.hpp"
#include "logic/machine_debug/condition_expression.hpp"

namespace velbra::logic::machine_debug {

class BreakpointTable final : public contracts::hardware::AccessProbe {
 public:
  static constexpr std::size_t kMaxEntries = 256;

  // Kind 0 checks read entries, 1 write entries. Nothing is evaluated while a hit is pending.
  void onAccess(std::int32_t kind, std::uint16_t address, std::uint8_t value) override;

  // Event kinds ignore start and end and list 0 and 0.
  contracts::hardware::Breakpoint add(contracts::hardware::BreakpointKind kind, std::uint16_t start,
                                      std::uint16_t end, std::string_view condition);
  // An empty condition text removes the condition. Absent when no entry has the id.
  std::optional<contracts::hardware::Breakpoint> update(std::uint32_t id,
                                                        std::optional<bool> enabled,
                                                        std::optional<std::string_view> condition);
  bool remove(std::uint32_t id);
  std::size_t clear();
  std::vector<contracts::hardware::Breakpoint> list() const;

  bool checkExecute(std::uint16_t pc);
  // kind is irq, nmi, brk or reset; address is the handler, or the PC after a reset.
  bool checkEvent(contracts::hardware::BreakpointKind kind, std::uint16_t address);

  // The last hit, present when it was still pending; clears the pending flag.
  contracts::hardware::BreakpointHit takeHit();
  bool hitPending() const { return pending_; }
  void clearPendingHit() { pending_ = false; }

  // Enabled entries per class, so the kit can skip a class that is empty.
  std::size_t enabledExecute() const { return enabledExecute_; }
  std::size_t enabledAccess() const { return enabledAccess_; }
  std::size_t enabledEvent() const { return enabledEvent_; }

  // Conditions see the machine through this; without one, entries with a condition never hit.
  void setContext(ExpressionContext* context) { context_ = context; }

 private:
  struct Entry {
    contracts::hardware::Breakpoint record;
    std::optional<ConditionExpression> condition;
  };

  bool check(contracts::hardware::BreakpointKind kind, const AccessRecord& access);
  void recount();

  std::vector<Entry> entries_;
  std::uint32_t nextId_ = 1;
  std::size_t enabledExecute_ = 0;
  std::size_t enabledAccess_ = 0;
  std::size_t enabledEvent_ = 0;
  ExpressionContext* context_ = nullptr;
  contracts::hardware::BreakpointHit hit_;
  bool pending_ = false;
};

}  // namespace velbra::logic::machine_debug
