#include "platform/request_router.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/core_error.hpp"

namespace {

using nlohmann::json;
using velbra::platform::CancellationToken;
using velbra::platform::RequestRouter;

json echo(const json& params, const CancellationToken&) {
  return params;
}

std::string logicErrorOf(RequestRouter& router, const char* module, const char* method,
                         velbra::platform::RequestHandler handler) {
  try {
    router.add(module, method, std::move(handler));
  } catch (const std::logic_error& error) {
    return error.what();
  }
  return "(accepted)";
}

TEST(RequestRouter, NamesMustCarryTheirModulePrefix) {
  RequestRouter router;
  EXPECT_EQ(logicErrorOf(router, "media", "media.floppyInsert", echo), "(accepted)");
  for (const char* foreign : {"runtime.pause", "media.", "media", "mediax.a", "", ".media.a"}) {
    EXPECT_EQ(logicErrorOf(router, "media", foreign, echo),
              std::string("请求名必须以模块名开头：") + foreign)
        << "method \"" << foreign << "\"";
  }
  EXPECT_EQ(router.methods(), std::vector<std::string>{"media.floppyInsert"});
}

TEST(RequestRouter, DuplicateAndEmptyHandlersAreWiringErrors) {
  RequestRouter router;
  router.add("media", "media.tapePlay",
             [](const json&, const CancellationToken&) { return json(1); });
  EXPECT_EQ(logicErrorOf(router, "media", "media.tapePlay",
                         [](const json&, const CancellationToken&) { return json(2); }),
            "请求重复登记：media.tapePlay");
  EXPECT_EQ(logicErrorOf(router, "media", "media.tapeStop", nullptr),
            "请求没有处理函数：media.tapeStop");
  CancellationToken token;
  EXPECT_EQ(router.dispatch("media.tapePlay", json::object(), token), json(1))
      << "the first handler must stay in place";
  EXPECT_EQ(router.methods(), std::vector<std::string>{"media.tapePlay"});
}

TEST(RequestRouter, MethodsAreListedInByteOrder) {
  RequestRouter router;
  router.add("runtime", "runtime.step", echo);
  router.add("media", "media.tapePlay", echo);
  router.add("cartridges", "cartridges.open", echo);
  router.add("media", "media.Z", echo);  // upper case sorts before lower case bytes
  EXPECT_EQ(router.methods(), (std::vector<std::string>{"cartridges.open", "media.Z",
                                                        "media.tapePlay", "runtime.step"}));
}

TEST(RequestRouter, DispatchPassesParamsTokenAndExceptionsThrough) {
  RequestRouter router;
  const CancellationToken* seen = nullptr;
  router.add("runtime", "runtime.echo", [&](const json& params, const CancellationToken& token) {
    seen = &token;
    return params;
  });
  router.add("runtime", "runtime.fail", [](const json&, const CancellationToken&) -> json {
    throw velbra::shared::CoreError("runtime.noState", "没有存档");
  });
  CancellationToken token;
  EXPECT_EQ(router.dispatch("runtime.echo", json{{"a", 1}}, token), (json{{"a", 1}}));
  EXPECT_EQ(seen, &token);
  try {
    router.dispatch("runtime.fail", json::object(), token);
    FAIL() << "expected runtime.noState";
  } catch (const velbra::shared::CoreError& error) {
    EXPECT_EQ(error.code(), "runtime.noState");
    EXPECT_STREQ(error.what(), "没有存档");
  }
}

TEST(RequestRouter, UnknownMethodGivesItsReply) {
  RequestRouter router;
  CancellationToken token;
  try {
    router.dispatch("nope.method", json::object(), token);
    FAIL() << "expected core.unknownRequest";
  } catch (const velbra::shared::CoreError& error) {
    EXPECT_EQ(error.code(), "core.unknownRequest");
    EXPECT_STREQ(error.what(), "没有这个请求：nope.method");
    EXPECT_EQ(velbra::platform::errorReplyText(error.code(), error.what()),
              R"({"code":"core.unknownRequest","message":"没有这个请求：nope.method"})");
  }
}

TEST(ErrorReplyText, IsCompactWithCodeFirstAndRepairsUtf8) {
  EXPECT_EQ(velbra::platform::errorReplyText("core.unknownRequest", "没有这个请求：media.foo"),
            R"({"code":"core.unknownRequest","message":"没有这个请求：media.foo"})");
  EXPECT_EQ(velbra::platform::errorReplyText("x.y", "bad \xFF byte"),
            "{\"code\":\"x.y\",\"message\":\"bad \xEF\xBF\xBD byte\"}");
  EXPECT_EQ(velbra::platform::errorReplyText("x.y", "quote \" and \n"),
            R"({"code":"x.y","message":"quote \" and \n"})");
}

TEST(CancellationToken, CopiesShareOneFlag) {
  CancellationToken token;
  const CancellationToken copy = token;
  EXPECT_FALSE(copy.cancelled());
  EXPECT_NO_THROW(velbra::platform::throwIfCancelled(copy));
  token.cancel();
  EXPECT_TRUE(copy.cancelled());
  try {
    velbra::platform::throwIfCancelled(copy);
    FAIL() << "expected core.cancelled";
  } catch (const velbra::shared::CoreError& error) {
    EXPECT_EQ(error.code(), "core.cancelled");
    EXPECT_STREQ(error.what(), "请求已取消");
  }
  EXPECT_FALSE(CancellationToken().cancelled()) << "a new token has its own flag";
}

}  // namespace
