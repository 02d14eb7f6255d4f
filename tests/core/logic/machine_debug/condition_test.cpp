// The condition language: one table of texts with their value, their lack of value or their
// error, then the properties a table cannot show (read order, no allocation).

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "fake_machine.hpp"
#include "logic/machine_debug/condition_expression.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::machine_debug {
namespace {

using testsupport::FakeMachine;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct Case {
  std::string text;
  enum Outcome { value, noValue, error } outcome;
  std::int64_t expected = 0;  // value
  std::string message;        // error
};

Case is(std::string text, std::int64_t expected) {
  return Case{std::move(text), Case::value, expected, {}};
}
Case noValue(std::string text) {
  return Case{std::move(text), Case::noValue, 0, {}};
}
Case fails(std::string text, std::string message) {
  return Case{std::move(text), Case::error, 0, std::move(message)};
}
// A parse failure at the given 1-based byte position.
Case failsAt(std::string text, int position, const std::string& reason) {
  return fails(std::move(text),
               "条件表达式不合格（第 " + std::to_string(position) + " 个字符）：" + reason);
}

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// 128 ones joined by 127 plus signs and one trailing blank: exactly 256 bytes.
std::string longestSum() {
  return "1" + repeat("+1", 127) + " ";
}

std::vector<Case> cases() {
  return {
      // Examples of the language as users write them.
      is("a == $40 && [$10] != 0", 1),
      is("a == $41 || [$10] == $55", 1),
      is("pc >= $C000 && pc <= $C1FF", 1),
      is("write && address == $2002 && value & $80", 1),

      // Lengths.
      fails("", "条件表达式不能为空"),
      fails(std::string(257, '1'), "条件表达式最长 256 个字节"),
      fails(longestSum() + " ", "条件表达式最长 256 个字节"),
      is(longestSum(), 128),
      failsAt(std::string(256, ' '), 257, "表达式不完整"),

      // Precedence, lowest first, and left associativity.
      is("0 || 1 && 0", 0),
      is("1 || 0 && 0", 1),
      is("1 && 0 | 2", 1),
      is("1 | 2 ^ 3", 1),
      is("6 ^ 3 & 1", 7),
      is("1 & 2 == 2", 1),
      is("2 == 2 & 1", 1),
      is("1 == 1 < 2", 1),
      is("1 < 2 == 1", 1),
      is("4 < 1 << 3", 1),
      is("1 << 2 + 1", 8),
      is("1 + 2 * 3", 7),
      is("(1 + 2) * 3", 9),
      is("10 - 3 - 2", 5),
      is("100 / 10 / 5", 2),
      is("2 * 3 % 4", 2),
      is("3 < 2 < 1", 1),
      is("-2 * 3", -6),
      is("!0 + 1", 2),
      is("-[$10] + 1", -0x54),

      // Every operator.
      is("5 || 0", 1),
      is("0 || 7", 1),
      is("0 || 0", 0),
      is("5 && 7", 1),
      is("5 && 0", 0),
      is("$F0 | $0F", 0xFF),
      is("$FF ^ $0F", 0xF0),
      is("$3C & $0F", 0x0C),
      is("3 == 3", 1),
      is("3 == 4", 0),
      is("3 != 4", 1),
      is("3 != 3", 0),
      is("1 < 1", 0),
      is("-1 < 0", 1),
      is("1 <= 1", 1),
      is("2 <= 1", 0),
      is("2 > 1", 1),
      is("-1 > 0", 0),
      is("1 >= 2", 0),
      is("2 >= 2", 1),
      is("1 << 4", 16),
      is("256 >> 4", 16),
      is("40 + 2", 42),
      is("40 - 42", -2),
      is("6 * 7", 42),
      is("-7 / 2", -3),
      is("7 / -2", -3),
      is("-7 % 2", -1),
      is("7 % -2", 1),
      is("!0", 1),
      is("!5", 0),
      is("~0", -1),
      is("~$FF", -256),
      is("-5", -5),
      is("- -5", 5),
      is("--5", 5),
      is("1--1", 2),

      // Wrapping 64-bit arithmetic and the defined corner cases.
      is("$FFFFFFFFFFFFFFFF", -1),
      is("$7FFFFFFFFFFFFFFF + 1", kMin),
      is("-$8000000000000000", kMin),
      is("$8000000000000000 / -1", kMin),
      is("$8000000000000000 % -1", 0),
      is("$8000000000000000 * -1", kMin),
      is("5 / -1", -5),
      noValue("1/0"),
      noValue("5 % 0"),
      noValue("a / (x - x)"),
      noValue("1 + [1 / 0]"),
      noValue("(1/0) || 1"),
      noValue("1 && 1/0"),
      is("0 && 1/0", 0),
      is("1 || 1/0", 1),
      is("0 || 1 || 1/0", 1),

      // Shifts by 64 and more, and by negative counts.
      is("1 << 63", kMin),
      is("1 << 64", 0),
      is("1 << 65", 0),
      is("1 << -1", 0),
      is("-8 >> 1", -4),
      is("-8 >> 63", -1),
      is("-8 >> 64", -1),
      is("-8 >> -1", -1),
      is("8 >> 64", 0),
      is("8 >> 1000", 0),
      is("$4000000000000000 >> 62", 1),

      // Numbers.
      is("$ff", 255),
      is("0x1f", 31),
      is("0X1F", 31),
      is("0b101", 5),
      is("0B11", 3),
      is("007", 7),
      is("0", 0),
      is("123456789012345678", 123456789012345678),
      is("0b" + std::string(63, '1'), kMax),
      is("$" + std::string(16, 'F'), -1),
      is("0x" + std::string(16, 'f'), -1),
      failsAt("$", 2, "缺少数字"),
      failsAt("$g", 2, "缺少数字"),
      failsAt("0x", 3, "缺少数字"),
      failsAt("0b2", 3, "缺少数字"),
      failsAt("1 + 0x", 7, "缺少数字"),
      failsAt("$" + std::string(17, 'F'), 18, "数值太大"),
      failsAt("0x" + std::string(17, '1'), 19, "数值太大"),
      failsAt("0b" + std::string(64, '1'), 66, "数值太大"),
      failsAt("1234567890123456789", 19, "数值太大"),
      failsAt("12a", 3, "多余的内容"),

      // Names: every one, case-folded, and unknown ones.
      is("a", 0x40),
      is("A", 0x40),
      is("x", 0x12),
      is("y", 0x34),
      is("sp", 0xFD),
      is("SP", 0xFD),
      is("pc", 0xC123),
      is("p", 0xA5),
      is("Status", 0xA5),
      is("cycles", 123456789),
      is("frame", 7),
      is("scanline", -1),
      is("SCANLINE", -1),
      is("dot", 340),
      is("address", 0x2002),
      is("value", 0x80),
      is("write", 1),
      failsAt("foo", 4, "不认识的名称 foo"),
      failsAt("Foo", 4, "不认识的名称 foo"),
      failsAt("a == A1 + 2", 8, "不认识的名称 a1"),
      failsAt("_", 2, "不认识的名称 _"),
      failsAt("status_2", 9, "不认识的名称 status_2"),

      // Memory reads: low 16 bits of the address, little-endian words that wrap.
      is("[$10]", 0x55),
      is("[$10 + 1]", 0xAA),
      is("[$10010]", 0x55),
      is("[-1]", 0x34),
      is("{$10}", 0xAA55),
      is("{$FFFF}", 0x1234),
      is("[{$20}]", 0x99),
      is("[[$30]]", 0x55),
      is("[{(1 + $1F)}] == $99", 1),

      // Blanks: space and tab only.
      is(" \t a \t == \t 64 \t ", 1),
      is("( 1 )", 1),
      is("[ $10 ]", 0x55),
      failsAt("a\n", 2, "多余的内容"),
      failsAt("\n", 1, "无法识别的字符 \\x0A"),
      failsAt("1 +\x7F", 4, "无法识别的字符 \\x7F"),

      // Nesting: 32 levels are accepted, 33 are not.
      is(repeat("(", 32) + "1" + repeat(")", 32), 1),
      failsAt(repeat("(", 33) + "1" + repeat(")", 33), 34, "括号或运算符嵌套太深"),
      is(repeat("[", 31) + "$10" + repeat("]", 31), 0x12),
      failsAt(repeat("{", 33) + "1" + repeat("}", 33), 34, "括号或运算符嵌套太深"),
      is(repeat("-", 32) + "1", 1),
      failsAt(repeat("-", 33) + "1", 34, "括号或运算符嵌套太深"),
      is(repeat("!", 31) + "0", 1),
      is(repeat("-(", 16) + "1" + repeat(")", 16), 1),
      failsAt(repeat("-(", 16) + "-1" + repeat(")", 16), 34, "括号或运算符嵌套太深"),

      // Malformed texts and where they are reported.
      failsAt("a = 1", 3, "多余的内容"),
      failsAt("a b", 3, "多余的内容"),
      failsAt("(1", 3, "缺少 )"),
      failsAt("(1 ", 4, "缺少 )"),
      failsAt("[1", 3, "缺少 ]"),
      failsAt("{1", 3, "缺少 }"),
      failsAt("(1]", 3, "缺少 )"),
      failsAt("1 )", 3, "多余的内容"),
      failsAt("1 +", 4, "表达式不完整"),
      failsAt("a == 1 ==", 10, "表达式不完整"),
      failsAt("-", 2, "表达式不完整"),
      failsAt("()", 2, "无法识别的字符 )"),
      failsAt("1 + #", 5, "无法识别的字符 #"),
      failsAt("1 <<= 2", 5, "无法识别的字符 ="),
      failsAt("!= 1", 2, "无法识别的字符 ="),
      failsAt("1 | | 2", 5, "无法识别的字符 |"),
      failsAt("1 + 中", 5, "无法识别的字符 中"),
      failsAt(std::string("1 + \xFF"), 5, "无法识别的字符 \\xFF"),
      failsAt(std::string("1 + \0", 5), 5, "无法识别的字符 \\x00"),
      failsAt("1 + \xE4\xB8", 5, "无法识别的字符 \\xE4"),
  };
}

class ConditionTable : public ::testing::Test {
 protected:
  ConditionTable() {
    machine.cpu = {0xC123, 0x40, 0x12, 0x34, 0xFD, 0xA5, 123456789};
    machine.video = {7, -1, 340};
    machine.memory[0x0010] = 0x55;
    machine.memory[0x0011] = 0xAA;
    machine.memory[0x0020] = 0x30;
    machine.memory[0x0021] = 0x00;
    machine.memory[0x0030] = 0x99;
    machine.memory[0x0099] = 0x55;
    machine.memory[0xFFFF] = 0x34;
    machine.memory[0x0000] = 0x12;
  }

  FakeMachine machine;
  AccessRecord access{0x2002, 0x80, true};
};

TEST_F(ConditionTable, EveryTextGivesItsValueOrItsError) {
  for (const Case& c : cases()) {
    SCOPED_TRACE("condition \"" + c.text + "\"");
    if (c.outcome == Case::error) {
      try {
        compileCondition(c.text);
        ADD_FAILURE() << "compiled, expected the error " << c.message;
      } catch (const shared::CoreError& error) {
        EXPECT_EQ(error.code(), "hardware.invalidCondition");
        EXPECT_EQ(std::string(error.what()), c.message);
      }
      continue;
    }
    std::optional<std::int64_t> result;
    try {
      result = compileCondition(c.text).evaluate(machine, access);
    } catch (const shared::CoreError& error) {
      ADD_FAILURE() << "compile failed: " << error.what();
      continue;
    }
    if (c.outcome == Case::noValue) {
      EXPECT_FALSE(result.has_value()) << "came " << *result;
    } else if (!result.has_value()) {
      ADD_FAILURE() << "no value, expected " << c.expected;
    } else {
      EXPECT_EQ(*result, c.expected);
    }
  }
}

TEST_F(ConditionTable, HoldsOnlyForANonZeroValue) {
  EXPECT_TRUE(compileCondition("2").holds(machine, access));
  EXPECT_TRUE(compileCondition("-1").holds(machine, access));
  EXPECT_FALSE(compileCondition("0").holds(machine, access));
  EXPECT_FALSE(compileCondition("1/0").holds(machine, access));
}

TEST_F(ConditionTable, NodesComeBeforeTheNodeThatUsesThem) {
  const ConditionExpression expression = compileCondition("a == $40 && -[$10] != 0");
  const auto& nodes = expression.nodes();
  ASSERT_EQ(expression.root(), static_cast<std::int32_t>(nodes.size()) - 1);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_LT(nodes[i].first, static_cast<std::int32_t>(i)) << "node " << i;
    EXPECT_LT(nodes[i].second, static_cast<std::int32_t>(i)) << "node " << i;
  }
  EXPECT_EQ(nodes.back().kind, NodeKind::binary);
  EXPECT_EQ(nodes.back().op, static_cast<std::uint8_t>(BinaryOperator::logicalAnd));
}

TEST_F(ConditionTable, WordReadPeeksTheHighByteFirstAndWraps) {
  machine.peeks.clear();
  EXPECT_EQ(compileCondition("{$FFFF}").evaluate(machine, access), 0x1234);
  EXPECT_EQ(machine.peeks, (std::vector<std::uint16_t>{0x0000, 0xFFFF}));
}

TEST_F(ConditionTable, ShortCircuitSkipsTheReadsOfTheRightOperand) {
  machine.peeks.clear();
  EXPECT_EQ(compileCondition("0 && [$10]").evaluate(machine, access), 0);
  EXPECT_EQ(compileCondition("1 || [$11]").evaluate(machine, access), 1);
  EXPECT_TRUE(machine.peeks.empty());
  EXPECT_EQ(compileCondition("1 && [$10] || [$11]").evaluate(machine, access), 1);
  EXPECT_EQ(machine.peeks, (std::vector<std::uint16_t>{0x0010}));
}

TEST_F(ConditionTable, RegistersAreFetchedAnewForEveryName) {
  machine.registerReads = 0;
  EXPECT_EQ(compileCondition("a + x + pc + address").evaluate(machine, access),
            0x40 + 0x12 + 0xC123 + 0x2002);
  EXPECT_EQ(machine.registerReads, 3);
}

TEST_F(ConditionTable, AMillionEvaluationsAllocateNothing) {
  const ConditionExpression expression =
      compileCondition("a == $40 && [$10] != 0 && ({$FFFF} >> 8) + -x * 3 % 7 < 100 || 1/0");
  std::int64_t sum = 0;
  machine.peeks.reserve(16);
  const std::uint64_t before = testsupport::allocationCount();
  for (int i = 0; i < 1000000; ++i) {
    machine.cpu.a = static_cast<std::uint8_t>(i);
    const auto result = expression.evaluate(machine, access);
    sum += result.value_or(-1);
    machine.peeks.clear();  // keeps its capacity
  }
  const std::uint64_t after = testsupport::allocationCount();
  EXPECT_EQ(after - before, 0u) << "allocations during one million evaluations";
  constexpr std::int64_t holding = 1000000 / 256;  // a == $40 once in 256
  EXPECT_EQ(sum, holding - (1000000 - holding));
}

TEST(AllocationCounter, SeesAnAllocation) {
  const std::uint64_t before = testsupport::allocationCount();
  auto* block = new std::vector<int>(10);
  delete block;
  EXPECT_GE(testsupport::allocationCount() - before, 2u);
}

}  // namespace
}  // namespace velbra::logic::machine_debug
