#include "requests/inspector/inspector_record_table.hpp"

#include <gtest/gtest.h>

#include "codec_cases.hpp"

namespace requests_inspector_readers_test {
namespace {

using namespace velbra::test;
using nlohmann::json;
namespace inspector = velbra::requests::inspector;

TEST(InspectorReaders, ReadMemoryBounds) {
  const inspector::InspectorRecordTable& t = inspector::inspectorRecords();
  expectCases(
      described(t.readMemoryParams),
      {
          {"top address", parse(R"({"space":"cpu","address":4294967295,"length":1})"), ""},
          {"past top", parse(R"({"space":"cpu","address":4294967296,"length":1})"),
           "params.address 不能大于 4294967295"},
          {"negative", parse(R"({"space":"cpu","address":-1,"length":1})"),
           "params.address 不能小于 0"},
          {"longest", parse(R"({"space":"cpu","address":0,"length":1048576})"), ""},
          {"too long", parse(R"({"space":"cpu","address":0,"length":1048577})"),
           "params.length 不能大于 1048576"},
          {"zero length", parse(R"({"space":"cpu","address":0,"length":0})"),
           "params.length 不能小于 1"},
          {"16.0", parse(R"({"space":"cpu","address":16.0,"length":1})"), ""},
          {"16.5", parse(R"({"space":"cpu","address":16.5,"length":1})"),
           "params.address 应为整数"},
          {"huge unsigned", parse(R"({"space":"cpu","address":18446744073709551615,"length":1})"),
           "params.address 不能大于 4294967295"},
          {"space empty", parse(R"({"space":"","address":0,"length":1})"),
           "params.space 至少 1 个字符"},
          {"space 65", json{{"space", repeat("s", 65)}, {"address", 0}, {"length", 1}},
           "params.space 最多 64 个字符"},
          {"address missing", parse(R"({"space":"cpu","length":1})"), "params.address 缺少"},
      });
}

TEST(InspectorReaders, WriteMemoryByteCounts) {
  const inspector::InspectorRecordTable& t = inspector::inspectorRecords();
  const auto withBytes = [](json bytes) {
    return json{{"space", "board.ram"}, {"address", 0}, {"bytes", std::move(bytes)}};
  };
  expectCases(described(t.writeMemoryParams),
              {
                  {"one", withBytes({255}), ""},
                  {"65536", withBytes(copies(0, 65536)), ""},
                  {"65537", withBytes(copies(0, 65537)), "params.bytes 最多 65536 项"},
                  {"empty", withBytes(json::array()), "params.bytes 至少 1 项"},
                  {"256 at fourth", withBytes({1, 2, 3, 256}), "params.bytes[3] 不能大于 255"},
                  {"-1", withBytes({-1}), "params.bytes[0] 不能小于 0"},
                  {"2.0 is a byte", withBytes({2.0}), ""},
                  {"text item", withBytes({"1"}), "params.bytes[0] 应为整数"},
                  {"text", withBytes("0102"), "params.bytes 应为数组"},
              });
  const auto record = t.writeMemoryParams.read(withBytes({0, 255, 7.0}), "params");
  EXPECT_EQ(record.bytes, (std::vector<std::int64_t>{0, 255, 7}));
}

TEST(InspectorReaders, BreakpointConditions) {
  const inspector::InspectorRecordTable& t = inspector::inspectorRecords();
  const std::string chinese256 = repeat("中", 256);  // 768 bytes
  expectCases(
      described(t.addBreakpointParams),
      {
          {"execute without address", parse(R"({"kind":"execute"})"), ""},
          {"reset", parse(R"({"kind":"reset"})"), ""},
          {"address null", parse(R"({"kind":"read","address":null})"), ""},
          {"capital E", parse(R"({"kind":"Execute"})"), "params.kind 的取值不在允许的范围内"},
          {"kind null", parse(R"({"kind":null})"), "params.kind 应为字符串"},
          {"kind missing", parse(R"({"address":1})"), "params.kind 缺少"},
          {"condition 256", json{{"kind", "execute"}, {"condition", repeat("a", 256)}}, ""},
          {"condition 257", json{{"kind", "execute"}, {"condition", repeat("a", 257)}},
           "params.condition 最多 256 个字符"},
          {"256 Chinese", json{{"kind", "execute"}, {"condition", chinese256}}, ""},
          {"empty condition", parse(R"({"kind":"execute","condition":""})"),
           "params.condition 至少 1 个字符"},
          {"address 65536", parse(R"({"kind":"write","address":65536})"),
           "params.address 不能大于 65535"},
          {"end 65535", parse(R"({"kind":"write","address":0,"endAddress":65535})"), ""},
      });
  expectCases(
      described(t.updateBreakpointParams),
      {
          {"empty removes", parse(R"({"id":1,"condition":""})"), ""},
          {"257", json{{"id", 1}, {"condition", repeat("a", 257)}},
           "params.condition 最多 256 个字符"},
          {"id 0", parse(R"({"id":0})"), "params.id 不能小于 1"},
          {"enabled text", parse(R"({"id":1,"enabled":"yes"})"), "params.enabled 应为布尔值"},
      });
  const auto record = t.addBreakpointParams.read(parse(R"({"kind":"execute"})"), "params");
  EXPECT_FALSE(record.address.has_value());
  EXPECT_FALSE(record.endAddress.has_value());
  EXPECT_FALSE(record.condition.has_value());
}

TEST(InspectorReaders, CallLogItemsAndPaths) {
  const inspector::InspectorRecordTable& t = inspector::inspectorRecords();
  expectCases(
      described(t.callLogStartParams),
      {
          {"address only", parse(R"({"address":49152})"), ""},
          {"empty skip", parse(R"({"address":0,"skip":[]})"), ""},
          {"five skips", json{{"address", 0}, {"skip", copies({{"address", 0}, {"value", 0}}, 5)}},
           "params.skip 最多 4 项"},
          {"skip without value", parse(R"({"address":0,"skip":[{"address":1}]})"),
           "params.skip[0].value 缺少"},
          {"second skip value 256",
           parse(R"({"address":0,"skip":[{"address":1,"value":0},{"address":1,"value":256}]})"),
           "params.skip[1].value 不能大于 255"},
          {"range length 257", parse(R"({"address":0,"ranges":[{"address":0,"length":257}]})"),
           "params.ranges[0].length 不能大于 256"},
          {"range stranger", parse(R"({"address":0,"ranges":[{"address":0,"length":1,"x":1}]})"),
           "params.ranges[0].x 是不认识的字段"},
          {"stack 33", parse(R"({"address":0,"stackBytes":33})"), "params.stackBytes 不能大于 32"},
          {"file 101", json{{"address", 0}, {"file", repeat("f", 101)}},
           "params.file 最多 100 个字符"},
      });
  const auto record = t.callLogStartParams.read(parse(R"({"address":0,"skip":[]})"), "params");
  ASSERT_TRUE(record.skip.has_value());
  EXPECT_TRUE(record.skip->empty());
  EXPECT_FALSE(record.ranges.has_value());
}

TEST(InspectorReaders, StateFieldsAndWatches) {
  const inspector::InspectorRecordTable& t = inspector::inspectorRecords();
  const json field = {{"name", "pc"}, {"value", 1}};
  expectCases(
      described(t.setStateParams),
      {
          {"16 fields", json{{"module", "cpu"}, {"fields", copies(field, 16)}}, ""},
          {"17 fields", json{{"module", "cpu"}, {"fields", copies(field, 17)}},
           "params.fields 最多 16 项"},
          {"no fields", parse(R"({"module":"cpu","fields":[]})"), "params.fields 至少 1 项"},
          {"no value", parse(R"({"module":"cpu","fields":[{"name":"a"}]})"),
           "params.fields[0].value 缺少"},
          {"description carried",
           parse(R"({"module":"cpu","fields":[{"name":"a","value":-5,"description":"d"}]})"), ""},
          {"name empty", parse(R"({"module":"cpu","fields":[{"name":"","value":0}]})"),
           "params.fields[0].name 至少 1 个字符"},
      });
  expectCases(described(t.watchParams),
              {
                  {"two chars", parse(R"({"path":"ab"})"), "params.path 至少 3 个字符"},
                  {"128", json{{"path", repeat("p", 128)}}, ""},
                  {"129", json{{"path", repeat("p", 129)}}, "params.path 最多 128 个字符"},
              });
}

TEST(InspectorReaders, SmallReaders) {
  const inspector::InspectorRecordTable& t = inspector::inspectorRecords();
  expectMixedCases({
      {"disassemble extra", described(t.disassembleParams), R"({"address":1,"extra":1})",
       "params.extra 是不认识的字段"},
      {"disassemble only extra", described(t.disassembleParams), R"({"extra":1})",
       "params.extra 是不认识的字段"},
      {"disassemble count 257", described(t.disassembleParams), R"({"address":1,"count":257})",
       "params.count 不能大于 256"},
      {"trace stop 0", described(t.traceStopParams), R"({"id":0})", "params.id 不能小于 1"},
      {"trace stop huge", described(t.traceStopParams), R"({"id":9223372036854775807})", ""},
      {"resolve board.ram", described(t.resolveParams), R"({"space":"board.ram","address":0})",
       "params.space 的取值不在允许的范围内"},
      {"resolve ppu", described(t.resolveParams), R"({"space":"ppu","address":16.0})", ""},
      {"trace kind", described(t.traceStartParams), R"({"kind":"dma"})",
       "params.kind 的取值不在允许的范围内"},
      {"trace lines", described(t.traceStartParams), R"({"kind":"io","maxLines":1000001})",
       "params.maxLines 不能大于 1000000"},
      {"trace read lines", described(t.traceReadParams), R"({"id":1,"maxLines":10001})",
       "params.maxLines 不能大于 10000"},
      {"trace read from", described(t.traceReadParams), R"({"id":1,"from":-1})",
       "params.from 不能小于 0"},
      {"events start", described(t.eventsStartParams), R"({"maxEvents":1000001})",
       "params.maxEvents 不能大于 1000000"},
      {"events get", described(t.eventsGetParams), R"({"maxEvents":100001})",
       "params.maxEvents 不能大于 100000"},
      {"events get empty", described(t.eventsGetParams), R"({})", ""},
      {"get state module", described(t.getStateParams), R"({"module":""})",
       "params.module 至少 1 个字符"},
      {"cdl file null", described(t.cdlSaveParams), R"({"file":null})", ""},
      {"cdl file empty", described(t.cdlSaveParams), R"({"file":""})", "params.file 至少 1 个字符"},
  });
}

}  // namespace
}  // namespace requests_inspector_readers_test
