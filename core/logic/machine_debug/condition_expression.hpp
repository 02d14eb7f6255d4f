#pragma once
// Breakpoint conditions: a small C-like integer language compiled once, evaluated on every
// matching bus access. compileCondition parses the text into a node array (operands before
// the node that uses them) and lowers it to a flat stack program with short-circuit jumps;
// evaluate runs that program over a fixed stack and allocates nothing.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "logic/machine_debug/expression_context.hpp"

namespace velbra::logic::machine_debug {

inline constexpr std::size_t kMaxConditionBytes = 256;
inline constexpr int kMaxConditionNesting = 32;

enum class NodeKind : std::uint8_t { literal, name, byteRead, wordRead, unary, binary };

enum class ConditionName : std::uint8_t {
  a,
  x,
  y,
  sp,
  pc,
  p,
  cycles,
  frame,
  scanline,
  dot,
  address,
  value,
  write,
};

enum class UnaryOperator : std::uint8_t { logicalNot, complement, negate };

enum class BinaryOperator : std::uint8_t {
  logicalOr,
  logicalAnd,
  bitOr,
  bitXor,
  bitAnd,
  equal,
  notEqual,
  less,
  lessEqual,
  greater,
  greaterEqual,
  shiftLeft,
  shiftRight,
  add,
  subtract,
  multiply,
  divide,
  remainder,
};

struct ConditionNode {
  NodeKind kind = NodeKind::literal;
  std::int64_t value = 0;    // literal
  std::uint8_t name = 0;     // ConditionName, name nodes
  std::uint8_t op = 0;       // UnaryOperator or BinaryOperator
  std::int32_t first = -1;   // operand, or left operand
  std::int32_t second = -1;  // right operand
};

class ConditionExpression {
 public:
  // No value when a division or remainder by zero lies on the evaluated path.
  std::optional<std::int64_t> evaluate(ExpressionContext& context,
                                       const AccessRecord& access) const;

  // True when evaluation gives a value other than 0.
  bool holds(ExpressionContext& context, const AccessRecord& access) const {
    const auto result = evaluate(context, access);
    return result.has_value() && *result != 0;
  }

  const std::vector<ConditionNode>& nodes() const { return nodes_; }
  std::int32_t root() const { return root_; }

  // One step of the lowered program.
  struct Step {
    std::uint8_t op = 0;
    std::uint8_t name = 0;
    std::uint16_t jump = 0;  // short-circuit target
    std::int64_t value = 0;
  };

 private:
  friend ConditionExpression compileCondition(std::string_view text);
  ConditionExpression() = default;  // only the compiler makes one

  std::vector<ConditionNode> nodes_;
  std::int32_t root_ = -1;
  std::vector<Step> program_;
};

// Throws CoreError "hardware.invalidCondition" with the position of the first fault.
ConditionExpression compileCondition(std::string_view text);

}  // namespace velbra::logic::machine_debug
