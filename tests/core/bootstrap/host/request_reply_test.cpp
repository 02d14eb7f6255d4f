#include "bootstrap/host/request_reply.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/error_log.hpp"
#include "platform/request_router.hpp"
#include "shared/core_error.hpp"

namespace {

using nlohmann::json;
using velbra::bootstrap::moduleOfMethod;
using velbra::bootstrap::runRequest;
using velbra::platform::CancellationToken;
using velbra::platform::ErrorLogEntry;

class MemoryLog final : public velbra::platform::ErrorLog {
 public:
  void record(const ErrorLogEntry& entry) noexcept override {
    std::lock_guard guard(lock_);
    entries.push_back(entry);
  }
  std::vector<ErrorLogEntry> entries;

 private:
  std::mutex lock_;
};

const char* const kInternal =
    R"({"code":"core.internal","message":"核心内部错误，详情已写入日志"})";

class RequestReplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    router_.add("runtime", "runtime.echo",
                [](const json& params, const CancellationToken&) { return params; });
    router_.add("runtime", "runtime.coreError", [](const json&, const CancellationToken&) -> json {
      throw velbra::shared::CoreError("runtime.noState", "没有存档");
    });
    router_.add("runtime", "runtime.schemaError",
                [](const json&, const CancellationToken&) -> json {
                  throw velbra::shared::SchemaError("params.slot 应为整数");
                });
    router_.add("runtime", "runtime.plain", [](const json&, const CancellationToken&) -> json {
      throw std::out_of_range("index 9");
    });
    router_.add("runtime", "runtime.unknown",
                [](const json&, const CancellationToken&) -> json { throw 42; });
    router_.add("runtime", "runtime.badText",
                [](const json&, const CancellationToken&) { return json("a\xFF"); });
    router_.add("runtime", "runtime.cancelInside", [](const json&, const CancellationToken& token) {
      token.cancel();  // as if the owner cancelled while the handler ran
      return json::object();
    });
  }

  velbra::bootstrap::RequestReply run(const char* method, const char* params = "{}") {
    return runRequest(router_, log_, "req-1", method, params, token_);
  }

  velbra::platform::RequestRouter router_;
  MemoryLog log_;
  CancellationToken token_;
};

TEST_F(RequestReplyTest, OutcomesBecomeTheirReplies) {
  struct Case {
    const char* method;
    const char* params;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {"runtime.echo", R"({"b":1,"a":[true]})", true, R"({"a":[true],"b":1})"},
      {"runtime.badText", "{}", true, "\"a\xEF\xBF\xBD\""},
      {"runtime.coreError", "{}", false, R"({"code":"runtime.noState","message":"没有存档"})"},
      {"runtime.schemaError", "{}", false,
       R"({"code":"core.invalidParams","message":"params.slot 应为整数"})"},
      {"nope.method", "{}", false,
       R"({"code":"core.unknownRequest","message":"没有这个请求：nope.method"})"},
      {"runtime.echo", "{", false,
       R"({"code":"core.invalidParams","message":"params 不是合法的 JSON"})"},
      {"runtime.echo", "", false,
       R"({"code":"core.invalidParams","message":"params 不是合法的 JSON"})"},
  };
  for (const auto& c : cases) {
    const auto reply = run(c.method, c.params);
    EXPECT_EQ(reply.ok, c.ok) << c.method << " " << c.params;
    EXPECT_EQ(reply.text, c.text) << c.method << " " << c.params;
  }
  EXPECT_TRUE(log_.entries.empty()) << "CoreErrors are answered, not logged";
}

TEST_F(RequestReplyTest, OtherExceptionsAreLoggedAndHidden) {
  const auto plain = run("runtime.plain");
  EXPECT_FALSE(plain.ok);
  EXPECT_EQ(plain.text, kInternal);
  const auto unknown = run("runtime.unknown");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.text, kInternal);

  ASSERT_EQ(log_.entries.size(), 2u);
  EXPECT_EQ(log_.entries[0].module, "runtime");
  EXPECT_EQ(log_.entries[0].code, "core.internal");
  EXPECT_EQ(log_.entries[0].message, "index 9");
  EXPECT_EQ(log_.entries[0].context,
            (json{{"requestName", "runtime.plain"}, {"requestId", "req-1"}}));
  EXPECT_EQ(log_.entries[1].message, "未知异常");
}

TEST_F(RequestReplyTest, CancellationIsSeenBeforeAndAfterTheHandler) {
  const auto after = run("runtime.cancelInside");
  EXPECT_FALSE(after.ok);
  EXPECT_EQ(after.text, R"({"code":"core.cancelled","message":"请求已取消"})");

  int calls = 0;
  router_.add("media", "media.count", [&](const json&, const CancellationToken&) {
    ++calls;
    return json::object();
  });
  // token_ is still cancelled: the handler must not run at all, not even the parse.
  const auto before = runRequest(router_, log_, "req-2", "media.count", "not json", token_);
  EXPECT_FALSE(before.ok);
  EXPECT_EQ(before.text, R"({"code":"core.cancelled","message":"请求已取消"})");
  EXPECT_EQ(calls, 0);
}

TEST(ModuleOfMethod, TextBeforeTheFirstDot) {
  struct Case {
    const char* method;
    const char* module;
  };
  for (const Case c : {Case{"runtime.setSpeed", "runtime"}, Case{"rpc.discover", "rpc"},
                       Case{"x", ""}, Case{"", ""}, Case{"a.b.c", "a"}, Case{".a", ""}}) {
    EXPECT_EQ(moduleOfMethod(c.method), c.module) << "method \"" << c.method << "\"";
  }
}

}  // namespace
