// The parameter readers: the first violation's text, the edge of each bound, and the dropped-file
// lookup by extension.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell_rig.hpp"
#include "velbra/shell/entry/request_params.hpp"

namespace velbra::tests::shellrequests {
namespace {

using win32::entry::ParamError;
namespace entry = win32::entry;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct ReaderCase {
  const char* name;
  std::function<void()> read;
  const char* error;  // nullptr: accepted
};

TEST(ParamReaders, ReportTheFirstViolationOrAccept) {
  const json uMax = json::parse("18446744073709551615");
  const std::vector<ReaderCase> cases = {
      {"null params", [] { entry::checkParamFields(nullptr, {}); }, "参数必须是对象"},
      {"array params", [] { entry::checkParamFields(json::array(), {"a"}); }, "参数必须是对象"},
      {"empty object, nothing allowed", [] { entry::checkParamFields(json::object(), {}); },
       nullptr},
      {"two unknown fields: key order",
       [] {
         entry::checkParamFields({{"b", 1}, {"a", 1}}, {"c"});
       },
       "不认识的字段 a"},
      {"allowed field",
       [] {
         entry::checkParamFields({{"drive", 1}}, {"drive", "x"});
       },
       nullptr},
      {"field names compare exactly",
       [] {
         entry::checkParamFields({{"Drive", 1}}, {"drive"});
       },
       "不认识的字段 Drive"},

      {"string absent", [] { entry::readRequiredString(json::object(), "image"); }, "image 缺少"},
      {"string absent from non-object", [] { entry::readRequiredString(nullptr, "image"); },
       "image 缺少"},
      {"string null",
       [] {
         entry::readRequiredString({{"image", nullptr}}, "image");
       },
       "image 必须是字符串"},
      {"string number",
       [] {
         entry::readRequiredString({{"image", 3}}, "image");
       },
       "image 必须是字符串"},
      {"string empty",
       [] {
         entry::readRequiredString({{"image", ""}}, "image");
       },
       "image 不能为空"},
      {"string",
       [] {
         EXPECT_EQ(entry::readRequiredString({{"image", "a.dsk"}}, "image"), "a.dsk");
       },
       nullptr},

      {"integer absent is none",
       [] { EXPECT_FALSE(entry::readOptionalInteger(json::object(), "n", 0, 3)); }, nullptr},
      {"integer 3.0",
       [] {
         entry::readOptionalInteger({{"n", 3.0}}, "n", 0, 3);
       },
       "n 必须是整数"},
      {"integer text",
       [] {
         entry::readOptionalInteger({{"n", "3"}}, "n", 0, 3);
       },
       "n 必须是整数"},
      {"integer null",
       [] {
         entry::readOptionalInteger({{"n", nullptr}}, "n", 0, 3);
       },
       "n 必须是整数"},
      {"integer at lower bound",
       [] {
         EXPECT_EQ(*entry::readOptionalInteger({{"n", 0}}, "n", 0, 3), 0);
       },
       nullptr},
      {"integer at upper bound",
       [] {
         EXPECT_EQ(*entry::readOptionalInteger({{"n", 3}}, "n", 0, 3), 3);
       },
       nullptr},
      {"integer below",
       [] {
         entry::readOptionalInteger({{"n", -1}}, "n", 0, 3);
       },
       "n 超出范围"},
      {"integer above",
       [] {
         entry::readOptionalInteger({{"n", 4}}, "n", 0, 3);
       },
       "n 超出范围"},
      {"largest unsigned is -1",
       [uMax] {
         entry::readOptionalInteger({{"n", uMax}}, "n", 0, 3);
       },
       "n 超出范围"},
      {"largest signed",
       [] {
         EXPECT_EQ(*entry::readOptionalInteger({{"n", kMax}}, "n", 1, kMax), kMax);
       },
       nullptr},
      {"required integer absent", [] { entry::readRequiredInteger(json::object(), "drive", 0, 3); },
       "drive 缺少"},
      {"required integer wrong type",
       [] {
         entry::readRequiredInteger({{"drive", true}}, "drive", 0, 3);
       },
       "drive 必须是整数"},

      {"enum absent is none",
       [] { EXPECT_FALSE(entry::readEnumParam(json::object(), "page", {"changelog"})); }, nullptr},
      {"enum number",
       [] {
         entry::readEnumParam({{"page", 3}}, "page", {"changelog"});
       },
       "page 必须是字符串"},
      {"enum other value",
       [] {
         entry::readEnumParam({{"page", "index"}}, "page", {"changelog"});
       },
       "page 的取值不在允许的范围内"},
      {"enum other case",
       [] {
         entry::readEnumParam({{"page", "Changelog"}}, "page", {"changelog"});
       },
       "page 的取值不在允许的范围内"},
      {"enum empty text not listed",
       [] {
         entry::readEnumParam({{"page", ""}}, "page", {"changelog"});
       },
       "page 的取值不在允许的范围内"},
      {"enum empty text listed",
       [] {
         EXPECT_EQ(*entry::readEnumParam({{"page", ""}}, "page", {"", "x"}), "");
       },
       nullptr},
      {"enum value",
       [] {
         EXPECT_EQ(*entry::readEnumParam({{"page", "changelog"}}, "page", {"changelog"}),
                   "changelog");
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error == nullptr) {
      EXPECT_NO_THROW(c.read());
      continue;
    }
    try {
      c.read();
      ADD_FAILURE() << "accepted, expected " << c.error;
    } catch (const ParamError& error) {
      EXPECT_STREQ(error.what(), c.error);
    }
  }
}

TEST(ParamReaders, DroppedFileMatchesTheLowerCasedLastExtension) {
  FakeDroppedFiles dropped;
  dropped.paths = {{1, "/roms/Super.NES"},
                   {2, "/roms/game.zip"},
                   {3, "/roms/v1.2/README"},
                   {4, "/roms/plain"},
                   {5, "/roms/x.Nes"}};
  const std::vector<std::string> nes = {"nes"};
  EXPECT_EQ(entry::droppedFileWithExtension(dropped, 1, nes), "/roms/Super.NES");
  EXPECT_EQ(entry::droppedFileWithExtension(dropped, 5, nes), "/roms/x.Nes");
  EXPECT_FALSE(entry::droppedFileWithExtension(dropped, 2, nes));
  EXPECT_FALSE(entry::droppedFileWithExtension(dropped, 4, nes));
  EXPECT_FALSE(entry::droppedFileWithExtension(dropped, 99, nes));
  // A dot in a folder name gives everything after it, separator and name included.
  EXPECT_EQ(entry::lowerExtensionOf("/roms/v1.2/README"), "2/readme");
  EXPECT_FALSE(
      entry::droppedFileWithExtension(dropped, 3, std::vector<std::string>{"2", "readme"}));
  EXPECT_EQ(entry::lowerExtensionOf("plain"), "");
  // Only ASCII letters are lowered; other bytes stay.
  EXPECT_EQ(entry::lowerExtensionOf("a.\xC3\x89X"), "\xC3\x89x");
}

}  // namespace
}  // namespace velbra::tests::shellrequests
