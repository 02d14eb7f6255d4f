#include "infra/debug/debug_record_table.hpp"
#include "requests/debug/debug_record_table.hpp"

#include <gtest/gtest.h>

#include "codec_cases.hpp"

namespace requests_debug_codecs_test {
namespace {

using namespace velbra::test;
using nlohmann::json;
namespace debug = velbra::requests::debug;
namespace records = velbra::contracts::debug;

TEST(DebugReaders, HelloBoundsAndMessages) {
  expectCases(
      described(debug::debugParams().hello),
      {
          {"client only", parse(R"({"client":"vscode"})"), ""},
          {"protocol 1", parse(R"({"client":"a","protocol":1})"), ""},
          {"protocol 1.0", parse(R"({"client":"a","protocol":1.0})"), ""},
          {"protocol null", parse(R"({"client":"a","protocol":null})"), ""},
          {"protocol 2", parse(R"({"client":"a","protocol":2})"), "params.protocol 不能大于 1"},
          {"protocol 0", parse(R"({"client":"a","protocol":0})"), "params.protocol 不能小于 1"},
          {"client 64", json{{"client", repeat("c", 64)}}, ""},
          {"token", parse(R"({"client":"a","token":"0123abcd"})"), ""},
          {"token empty", parse(R"({"client":"a","token":""})"), "params.token 至少 1 个字符"},
          {"token number", parse(R"({"client":"a","token":7})"), "params.token 应为字符串"},
          {"client 65", json{{"client", repeat("c", 65)}}, "params.client 最多 64 个字符"},
          {"client empty", parse(R"({"client":""})"), "params.client 至少 1 个字符"},
          {"client missing", parse(R"({})"), "params.client 缺少"},
          {"client null", parse(R"({"client":null})"), "params.client 应为字符串"},
          {"stranger first", parse(R"({"zz":1})"), "params.zz 是不认识的字段"},
          {"not an object", parse(R"([])"), "params 应为对象"},
      });
}

TEST(DebugReaders, HelloKeepsProtocolUnsetWhenAbsent) {
  const auto record = debug::debugParams().hello.read(parse(R"({"client":"x"})"), "params");
  EXPECT_EQ(record.client, "x");
  EXPECT_FALSE(record.protocol.has_value());
  EXPECT_FALSE(record.token.has_value());
  EXPECT_EQ(debug::debugParams().hello.read(parse(R"({"client":"x","token":"t"})"), "params").token,
            "t");
  EXPECT_EQ(
      debug::debugParams().hello.read(parse(R"({"client":"x","protocol":1.0})"), "params").protocol,
      1);
}

TEST(DebugReaders, SubscribeEventCounts) {
  expectCases(described(debug::debugParams().subscribe),
              {
                  {"one", parse(R"({"events":["*"]})"), ""},
                  {"64", json{{"events", copies("runtime.*", 64)}}, ""},
                  {"65", json{{"events", copies("runtime.*", 65)}}, "params.events 最多 64 项"},
                  {"empty", parse(R"({"events":[]})"), "params.events 至少 1 项"},
                  {"second is 5", parse(R"({"events":["a",5]})"), "params.events[1] 应为字符串"},
                  {"item 64 chars", json{{"events", {repeat("e", 64)}}}, ""},
                  {"item 65 chars", json{{"events", {"a", repeat("e", 65)}}},
                   "params.events[1] 最多 64 个字符"},
                  {"empty item", parse(R"({"events":[""]})"), "params.events[0] 至少 1 个字符"},
                  {"one string", parse(R"({"events":"runtime.*"})"), "params.events 应为数组"},
                  {"null", parse(R"({"events":null})"), "params.events 应为数组"},
                  {"missing", parse(R"({})"), "params.events 缺少"},
              });
}

TEST(DebugReaders, EventNamesPassThroughInOrder) {
  const auto record =
      debug::debugParams().subscribe.read(parse(R"({"events":["b","a","b","*"]})"), "params");
  EXPECT_EQ(record.events, (std::vector<std::string>{"b", "a", "b", "*"}));
}

TEST(DebugWriters, StatusKeysAndOptionalError) {
  records::DebugStatusResult status;
  status.enabled = true;
  EXPECT_EQ(text(velbra::infra::debug::debugRecords().status.write(status)),
            R"({"connections":[],"enabled":true,"listening":false,"port":0})");

  status.error = "端口已被占用";
  status.connections = {{7, "cli", "2024-01-02T03:04:05Z"}};
  EXPECT_EQ(text(velbra::infra::debug::debugRecords().status.write(status)),
            R"({"connections":[{"client":"cli","connectedAt":"2024-01-02T03:04:05Z","id":7}],)"
            R"("enabled":true,"error":"端口已被占用","listening":false,"port":0})");
}

TEST(DebugWriters, HelloAndStatusChanged) {
  EXPECT_EQ(text(velbra::infra::debug::debugRecords().hello.write({1, "0.11.3", "1.2.0", 4})),
            R"({"appVersion":"1.2.0","coreVersion":"0.11.3","protocol":1,"session":4})");
  EXPECT_EQ(text(velbra::infra::debug::debugRecords().statusChanged.write({true, true, 5688, 0})),
            R"({"connections":0,"enabled":true,"listening":true,"port":5688})");
}

}  // namespace
}  // namespace requests_debug_codecs_test
