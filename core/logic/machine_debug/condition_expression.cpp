#include "logic/machine_debug/condition_expression.hpp"

#include <array>
#include <cstdio>
#include <string>

#include "shared/core_error.hpp"

namespace velbra::logic::machine_debug {
namespace {

constexpr const char* kInvalidCondition = "hardware.invalidCondition";

// The lowered program: postfix steps over a value stack, with two jumps for && and ||.
enum class Op : std::uint8_t {
  literal,
  name,
  byteRead,
  wordRead,
  logicalNot,
  complement,
  negate,
  orElse,   // top != 0: top = 1 and jump; else pop and go on with the right operand
  andThen,  // top == 0: keep 0 and jump; else pop and go on with the right operand
  toBool,
  binary,  // binary + a BinaryOperator: the two-operand steps
};

Op binaryStep(BinaryOperator op) {
  return static_cast<Op>(static_cast<std::uint8_t>(Op::binary) + static_cast<std::uint8_t>(op));
}

struct NameEntry {
  std::string_view text;
  ConditionName name;
};

constexpr std::array<NameEntry, 14> kNames{{
    {"a", ConditionName::a},
    {"x", ConditionName::x},
    {"y", ConditionName::y},
    {"sp", ConditionName::sp},
    {"pc", ConditionName::pc},
    {"p", ConditionName::p},
    {"status", ConditionName::p},
    {"cycles", ConditionName::cycles},
    {"frame", ConditionName::frame},
    {"scanline", ConditionName::scanline},
    {"dot", ConditionName::dot},
    {"address", ConditionName::address},
    {"value", ConditionName::value},
    {"write", ConditionName::write},
}};

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int digitValue(char c, int base) {
  int digit = -1;
  if (isDigit(c)) {
    digit = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    digit = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    digit = c - 'A' + 10;
  }
  return digit < base ? digit : -1;
}

// Length of the well-formed UTF-8 sequence at the start of text, or 0.
std::size_t utf8SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The character a message names. A multibyte character is named whole; a control byte or a
// byte that begins no valid UTF-8 sequence is written as \xNN, so the message stays printable,
// valid UTF-8 and free of NUL.
std::string describeCharacter(std::string_view rest) {
  const auto byte = static_cast<unsigned char>(rest[0]);
  if (byte >= 0x20 && byte < 0x7F) return std::string(1, rest[0]);
  if (const std::size_t length = byte >= 0x80 ? utf8SequenceLength(rest) : 0; length != 0) {
    return std::string(rest.substr(0, length));
  }
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
  return escaped;
}

class ConditionParser {
 public:
  ConditionParser(std::string_view text, std::vector<ConditionNode>& nodes)
      : text_(text), nodes_(nodes) {}

  std::int32_t parseWhole() {
    const std::int32_t root = parseLevel(0, 0);
    skipBlanks();
    if (!atEnd()) fail("多余的内容");
    return root;
  }

 private:
  static constexpr int kUnaryLevel = 10;

  bool atEnd() const { return pos_ >= text_.size(); }
  // The byte at pos + ahead, or -1 past the end (an embedded NUL is still a byte).
  int byteAt(std::size_t ahead = 0) const {
    const std::size_t at = pos_ + ahead;
    return at < text_.size() ? static_cast<unsigned char>(text_[at]) : -1;
  }

  void skipBlanks() {
    while (!atEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }

  [[noreturn]] void fail(std::string_view reason) const {
    std::string message = "条件表达式不合格（第 ";
    message += std::to_string(pos_ + 1);
    message += " 个字符）：";
    message += reason;
    throw shared::CoreError(kInvalidCondition, std::move(message));
  }

  std::int32_t append(const ConditionNode& node) {
    nodes_.push_back(node);
    return static_cast<std::int32_t>(nodes_.size() - 1);
  }

  // Matches and consumes one operator of the level at the current position.
  bool matchOperator(int level, BinaryOperator& op) {
    const int c = byteAt();
    const int next = byteAt(1);
    std::size_t length = 0;
    switch (level) {
      case 0:
        if (c == '|' && next == '|') op = BinaryOperator::logicalOr, length = 2;
        break;
      case 1:
        if (c == '&' && next == '&') op = BinaryOperator::logicalAnd, length = 2;
        break;
      case 2:
        if (c == '|' && next != '|') op = BinaryOperator::bitOr, length = 1;
        break;
      case 3:
        if (c == '^') op = BinaryOperator::bitXor, length = 1;
        break;
      case 4:
        if (c == '&' && next != '&') op = BinaryOperator::bitAnd, length = 1;
        break;
      case 5:
        if (c == '=' && next == '=') op = BinaryOperator::equal, length = 2;
        if (c == '!' && next == '=') op = BinaryOperator::notEqual, length = 2;
        break;
      case 6:
        if (c == '<' && next == '=') {
          op = BinaryOperator::lessEqual, length = 2;
        } else if (c == '>' && next == '=') {
          op = BinaryOperator::greaterEqual, length = 2;
        } else if (c == '<' && next != '<') {
          op = BinaryOperator::less, length = 1;
        } else if (c == '>' && next != '>') {
          op = BinaryOperator::greater, length = 1;
        }
        break;
      case 7:
        if (c == '<' && next == '<') op = BinaryOperator::shiftLeft, length = 2;
        if (c == '>' && next == '>') op = BinaryOperator::shiftRight, length = 2;
        break;
      case 8:
        if (c == '+') op = BinaryOperator::add, length = 1;
        if (c == '-') op = BinaryOperator::subtract, length = 1;
        break;
      case 9:
        if (c == '*') op = BinaryOperator::multiply, length = 1;
        if (c == '/') op = BinaryOperator::divide, length = 1;
        if (c == '%') op = BinaryOperator::remainder, length = 1;
        break;
      default:
        break;
    }
    pos_ += length;
    return length != 0;
  }

  // Every two-operand level is left-associative.
  std::int32_t parseLevel(int level, int depth) {
    if (level == kUnaryLevel) return parseUnary(depth);
    std::int32_t left = parseLevel(level + 1, depth);
    for (;;) {
      skipBlanks();
      BinaryOperator op{};
      if (!matchOperator(level, op)) return left;
      const std::int32_t right = parseLevel(level + 1, depth);
      ConditionNode node;
      node.kind = NodeKind::binary;
      node.op = static_cast<std::uint8_t>(op);
      node.first = left;
      node.second = right;
      left = append(node);
    }
  }

  void checkDepth(int depth) const {
    if (depth > kMaxConditionNesting) fail("括号或运算符嵌套太深");
  }

  std::int32_t parseUnary(int depth) {
    checkDepth(depth);
    skipBlanks();
    const int c = byteAt();
    UnaryOperator op{};
    if (c == '!') {
      op = UnaryOperator::logicalNot;
    } else if (c == '~') {
      op = UnaryOperator::complement;
    } else if (c == '-') {
      op = UnaryOperator::negate;
    } else {
      return parsePrimary(depth);
    }
    ++pos_;
    ConditionNode node;
    node.kind = NodeKind::unary;
    node.op = static_cast<std::uint8_t>(op);
    node.first = parseUnary(depth + 1);
    return append(node);
  }

  std::int32_t parsePrimary(int depth) {
    checkDepth(depth);
    skipBlanks();
    if (atEnd()) fail("表达式不完整");
    const char c = text_[pos_];
    if (c == '(' || c == '[' || c == '{') {
      const char closing = c == '(' ? ')' : c == '[' ? ']' : '}';
      ++pos_;
      const std::int32_t inner = parseLevel(0, depth + 1);
      skipBlanks();
      if (byteAt() != closing) fail(std::string("缺少 ") + closing);
      ++pos_;
      if (c == '(') return inner;
      ConditionNode node;
      node.kind = c == '[' ? NodeKind::byteRead : NodeKind::wordRead;
      node.first = inner;
      return append(node);
    }
    if (c == '$' || isDigit(c)) return parseNumber();
    if (isLetter(c) || c == '_') return parseName();
    fail("无法识别的字符 " + describeCharacter(text_.substr(pos_)));
  }

  std::int32_t parseNumber() {
    int base = 10;
    int maxDigits = 18;
    const int next = byteAt(1);
    if (text_[pos_] == '$') {
      base = 16, maxDigits = 16, pos_ += 1;
    } else if (text_[pos_] == '0' && (next == 'x' || next == 'X')) {
      base = 16, maxDigits = 16, pos_ += 2;
    } else if (text_[pos_] == '0' && (next == 'b' || next == 'B')) {
      base = 2, maxDigits = 63, pos_ += 2;
    }
    std::uint64_t value = 0;
    int digits = 0;
    while (!atEnd()) {
      const int digit = digitValue(text_[pos_], base);
      if (digit < 0) break;
      if (digits == maxDigits) fail("数值太大");
      value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
      ++digits;
      ++pos_;
    }
    if (digits == 0) fail("缺少数字");
    ConditionNode node;
    node.kind = NodeKind::literal;
    node.value = static_cast<std::int64_t>(value);
    return append(node);
  }

  std::int32_t parseName() {
    std::string folded;
    while (!atEnd() && (isLetter(text_[pos_]) || isDigit(text_[pos_]) || text_[pos_] == '_')) {
      const char c = text_[pos_];
      folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      ++pos_;
    }
    for (const NameEntry& entry : kNames) {
      if (entry.text == folded) {
        ConditionNode node;
        node.kind = NodeKind::name;
        node.name = static_cast<std::uint8_t>(entry.name);
        return append(node);
      }
    }
    fail("不认识的名称 " + folded);
  }

  std::string_view text_;
  std::vector<ConditionNode>& nodes_;
  std::size_t pos_ = 0;
};

// Lowers the node tree to the step program.
class Lowering {
 public:
  Lowering(const std::vector<ConditionNode>& nodes, std::vector<ConditionExpression::Step>& out)
      : nodes_(nodes), out_(out) {}

  void emit(std::int32_t index) {
    const ConditionNode& node = nodes_[static_cast<std::size_t>(index)];
    switch (node.kind) {
      case NodeKind::literal: {
        ConditionExpression::Step step = make(Op::literal);
        step.value = node.value;
        push(step);
        return;
      }
      case NodeKind::name: {
        ConditionExpression::Step step = make(Op::name);
        step.name = node.name;
        push(step);
        return;
      }
      case NodeKind::byteRead:
      case NodeKind::wordRead:
        emit(node.first);
        push(make(node.kind == NodeKind::byteRead ? Op::byteRead : Op::wordRead));
        return;
      case NodeKind::unary: {
        emit(node.first);
        const auto op = static_cast<UnaryOperator>(node.op);
        push(make(op == UnaryOperator::logicalNot   ? Op::logicalNot
                  : op == UnaryOperator::complement ? Op::complement
                                                    : Op::negate));
        return;
      }
      case NodeKind::binary: {
        const auto op = static_cast<BinaryOperator>(node.op);
        emit(node.first);
        if (op == BinaryOperator::logicalOr || op == BinaryOperator::logicalAnd) {
          const std::size_t jumpAt = out_.size();
          push(make(op == BinaryOperator::logicalOr ? Op::orElse : Op::andThen));
          emit(node.second);
          push(make(Op::toBool));
          out_[jumpAt].jump = static_cast<std::uint16_t>(out_.size());
          return;
        }
        emit(node.second);
        push(make(binaryStep(op)));
        return;
      }
    }
  }

 private:
  static ConditionExpression::Step make(Op op) {
    ConditionExpression::Step step;
    step.op = static_cast<std::uint8_t>(op);
    return step;
  }

  void push(const ConditionExpression::Step& step) { out_.push_back(step); }

  const std::vector<ConditionNode>& nodes_;
  std::vector<ConditionExpression::Step>& out_;
};

inline std::int64_t wrapAdd(std::int64_t l, std::int64_t r) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(l) + static_cast<std::uint64_t>(r));
}
inline std::int64_t wrapSub(std::int64_t l, std::int64_t r) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(l) - static_cast<std::uint64_t>(r));
}
inline std::int64_t wrapMul(std::int64_t l, std::int64_t r) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(l) * static_cast<std::uint64_t>(r));
}

std::int64_t readName(std::uint8_t name, ExpressionContext& context, const AccessRecord& access) {
  switch (static_cast<ConditionName>(name)) {
    case ConditionName::a:
      return context.registers().a;
    case ConditionName::x:
      return context.registers().x;
    case ConditionName::y:
      return context.registers().y;
    case ConditionName::sp:
      return context.registers().sp;
    case ConditionName::pc:
      return context.registers().pc;
    case ConditionName::p:
      return context.registers().p;
    case ConditionName::cycles:
      return static_cast<std::int64_t>(context.registers().cycles);
    case ConditionName::frame:
      return static_cast<std::int64_t>(context.videoPosition().frame);
    case ConditionName::scanline:
      return context.videoPosition().scanline;
    case ConditionName::dot:
      return context.videoPosition().dot;
    case ConditionName::address:
      return access.address;
    case ConditionName::value:
      return access.value;
    case ConditionName::write:
      return access.write ? 1 : 0;
  }
  return 0;
}

}  // namespace

ConditionExpression compileCondition(std::string_view text) {
  if (text.empty()) throw shared::CoreError(kInvalidCondition, "条件表达式不能为空");
  if (text.size() > kMaxConditionBytes) {
    throw shared::CoreError(kInvalidCondition,
                            "条件表达式最长 " + std::to_string(kMaxConditionBytes) + " 个字节");
  }
  ConditionExpression expression;
  ConditionParser parser(text, expression.nodes_);
  expression.root_ = parser.parseWhole();
  Lowering lowering(expression.nodes_, expression.program_);
  lowering.emit(expression.root_);
  return expression;
}

std::optional<std::int64_t> ConditionExpression::evaluate(ExpressionContext& context,
                                                          const AccessRecord& access) const {
  // Every node takes at least one byte of the text, so the stack never outgrows the text.
  std::array<std::int64_t, kMaxConditionBytes> stack;
  std::size_t top = 0;
  const Step* const steps = program_.data();
  const std::size_t count = program_.size();
  if (count == 0) return std::nullopt;  // moved-from
  for (std::size_t i = 0; i < count; ++i) {
    const Step& step = steps[i];
    switch (static_cast<Op>(step.op)) {
      case Op::literal:
        stack[top++] = step.value;
        continue;
      case Op::name:
        stack[top++] = readName(step.name, context, access);
        continue;
      case Op::byteRead:
        stack[top - 1] = context.peek(static_cast<std::uint16_t>(stack[top - 1]));
        continue;
      case Op::wordRead: {
        // High byte first; A + 1 wraps within the 16-bit bus.
        const auto address = static_cast<std::uint16_t>(stack[top - 1]);
        const std::uint8_t high = context.peek(static_cast<std::uint16_t>(address + 1));
        const std::uint8_t low = context.peek(address);
        stack[top - 1] = high * 256 + low;
        continue;
      }
      case Op::logicalNot:
        stack[top - 1] = stack[top - 1] == 0 ? 1 : 0;
        continue;
      case Op::complement:
        stack[top - 1] = ~stack[top - 1];
        continue;
      case Op::negate:
        stack[top - 1] = wrapSub(0, stack[top - 1]);
        continue;
      case Op::orElse:
        if (stack[top - 1] != 0) {
          stack[top - 1] = 1;
          i = step.jump - 1u;
        } else {
          --top;
        }
        continue;
      case Op::andThen:
        if (stack[top - 1] == 0) {
          i = step.jump - 1u;
        } else {
          --top;
        }
        continue;
      case Op::toBool:
        stack[top - 1] = stack[top - 1] != 0 ? 1 : 0;
        continue;
      default:
        break;
    }
    // Two-operand steps.
    const std::int64_t right = stack[--top];
    std::int64_t& left = stack[top - 1];
    switch (static_cast<BinaryOperator>(step.op - static_cast<std::uint8_t>(Op::binary))) {
      case BinaryOperator::bitOr:
        left |= right;
        break;
      case BinaryOperator::bitXor:
        left ^= right;
        break;
      case BinaryOperator::bitAnd:
        left &= right;
        break;
      case BinaryOperator::equal:
        left = left == right;
        break;
      case BinaryOperator::notEqual:
        left = left != right;
        break;
      case BinaryOperator::less:
        left = left < right;
        break;
      case BinaryOperator::lessEqual:
        left = left <= right;
        break;
      case BinaryOperator::greater:
        left = left > right;
        break;
      case BinaryOperator::greaterEqual:
        left = left >= right;
        break;
      case BinaryOperator::shiftLeft:
        left = static_cast<std::uint64_t>(right) > 63
                   ? 0
                   : static_cast<std::int64_t>(static_cast<std::uint64_t>(left) << right);
        break;
      case BinaryOperator::shiftRight:
        left = static_cast<std::uint64_t>(right) > 63 ? (left < 0 ? -1 : 0) : left >> right;
        break;
      case BinaryOperator::add:
        left = wrapAdd(left, right);
        break;
      case BinaryOperator::subtract:
        left = wrapSub(left, right);
        break;
      case BinaryOperator::multiply:
        left = wrapMul(left, right);
        break;
      case BinaryOperator::divide:
        if (right == 0) return std::nullopt;
        left = right == -1 ? wrapSub(0, left) : left / right;
        break;
      case BinaryOperator::remainder:
        if (right == 0) return std::nullopt;
        left = right == -1 ? 0 : left % right;
        break;
      default:
        break;
    }
  }
  return stack[0];
}

}  // namespace velbra::logic::machine_debug
