#include "logic/machine_debug/code_data_log.hpp"

#include "shared/core_error.hpp"

namespace velbra::logic::machine_debug {

void CodeDataLog::start(std::uint64_t size, Mapping mapping) {
  if (active_) throw shared::CoreError("hardware.cdlActive", "代码与数据标记已经在记录");
  marks_.assign(static_cast<std::size_t>(size), 0);
  mapping_ = std::move(mapping);
  started_ = true;
  active_ = true;
}

std::optional<std::vector<std::uint8_t>> CodeDataLog::data() const {
  if (!started_) return std::nullopt;
  return marks_;
}

void CodeDataLog::mark(std::uint16_t address, std::uint8_t bits) {
  if (!mapping_) return;
  const std::optional<std::uint64_t> offset = mapping_(address);
  if (offset && *offset < marks_.size()) marks_[static_cast<std::size_t>(*offset)] |= bits;
}

void CodeDataLog::onInstruction(const contracts::hardware::CpuRegisters& registers,
                                PeekFunction peek, bool cmos) {
  const DecodedInstruction decoded = disassemble6502(registers.pc, registers, peek, false, cmos);
  for (std::uint8_t i = 0; i < decoded.length; ++i) {
    mark(static_cast<std::uint16_t>(registers.pc + i), kCode);
  }
  if (decoded.readsData) mark(decoded.dataAddress, kData);
  switch (decoded.flow) {
    case FlowKind::kCall:
      mark(decoded.flowTarget, kSubEntry);
      break;
    case FlowKind::kJump:
      mark(decoded.flowTarget, kJumpTarget);
      break;
    case FlowKind::kBranch:
      if (decoded.taken) mark(decoded.flowTarget, kJumpTarget);
      break;
    case FlowKind::kNone:
      break;
  }
}

}  // namespace velbra::logic::machine_debug
