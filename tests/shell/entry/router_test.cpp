// The router: its two tables against the real core's method list and method document, forwarding
// and refusing, registration errors and what becomes of a handler's exceptions.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "requests/api/openrpc_document.hpp"
#include "requests/host/core.hpp"
#include "shell_rig.hpp"
#include "velbra/shell/entry/main_request_router.hpp"
#include "velbra/shell/entry/request_params.hpp"
#include "velbra/shell/entry/system_handlers.hpp"

namespace velbra::tests::shellrequests {
namespace {

using win32::entry::CoreMethodKind;
using win32::entry::MainRequestRouter;
using win32::entry::ShellRequestHandlers;

// The method names of a started core's hello.
std::vector<std::string> coreRequests() {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("velbra-shell-requests-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::vector<std::string> names;
  {
    requests::host::Core core;
    const auto hello = json::parse(core.start(json{
        {"userDataPath", folder.string()},
        {"appVersion", "1.0.0"},
        {"workerCount", 2}}.dump()));
    names = hello.at("requests").get<std::vector<std::string>>();
    core.stop();
  }
  std::filesystem::remove_all(folder);
  return names;
}

const char* kindName(std::optional<CoreMethodKind> kind) {
  if (!kind) return "unclassified";
  switch (*kind) {
    case CoreMethodKind::callable:
      return "callable";
    case CoreMethodKind::mainOnly:
      return "mainOnly";
    case CoreMethodKind::debugOnly:
      return "debugOnly";
  }
  return "?";
}

std::string describe(const std::set<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += " " + name;
  return out.empty() ? " (none)" : out;
}

TEST(RouterTable, ClassifiesEveryMethodTheCoreOffersExactlyOnce) {
  std::set<std::string> offered;
  for (auto& name : coreRequests()) offered.insert(name);
  offered.erase("rpc.discover");

  std::map<std::string, CoreMethodKind> table;
  for (const auto& row : win32::entry::coreMethods()) {
    EXPECT_TRUE(table.emplace(std::string(row.method), row.kind).second) << "twice: " << row.method;
  }
  std::set<std::string> unclassified;
  std::set<std::string> unknownToCore;
  for (const auto& name : offered) {
    if (!table.contains(name)) unclassified.insert(name);
  }
  for (const auto& [name, kind] : table) {
    if (!offered.contains(name)) unknownToCore.insert(name);
  }
  EXPECT_TRUE(unclassified.empty()) << "core methods nobody classified:" << describe(unclassified);
  EXPECT_TRUE(unknownToCore.empty()) << "rows the core does not offer:" << describe(unknownToCore);

  std::map<CoreMethodKind, int> counts;
  for (const auto& [name, kind] : table) ++counts[kind];
  EXPECT_EQ(counts[CoreMethodKind::callable], 67);
  EXPECT_EQ(counts[CoreMethodKind::mainOnly], 12);
  EXPECT_EQ(counts[CoreMethodKind::debugOnly], 47);

  // The shell's own methods are none of the core's.
  EXPECT_EQ(win32::entry::shellMethods().size(), 29u);
  for (const auto method : win32::entry::shellMethods()) {
    EXPECT_FALSE(offered.contains(std::string(method))) << method;
    EXPECT_FALSE(win32::entry::coreMethodKind(method)) << method;
  }
}

TEST(RouterTable, KindsAreTheMarksOfTheMethodDocument) {
  const auto document = json::parse(requests::api::openRpcText());
  std::set<std::string> documented;
  for (const auto& method : document.at("methods")) {
    const auto name = method.at("name").get<std::string>();
    if (name == "rpc.discover") continue;
    documented.insert(name);
    const bool mainOnly = method.value("x-mainOnly", false);
    const bool debugOnly = method.value("x-debugOnly", false);
    const auto expected = mainOnly    ? CoreMethodKind::mainOnly
                          : debugOnly ? CoreMethodKind::debugOnly
                                      : CoreMethodKind::callable;
    EXPECT_STREQ(kindName(win32::entry::coreMethodKind(name)), kindName(expected)) << name;
  }
  EXPECT_EQ(documented.size(), win32::entry::coreMethods().size());
}

TEST(RouterTable, ForwardsCallableMethodsAndRefusesTheRestAsUnknown) {
  ShellRig rig;
  for (const auto& row : win32::entry::coreMethods()) {
    const std::string method(row.method);
    SCOPED_TRACE(method);
    const json params{{"probe", method}};
    auto replies = rig.call(method, params);
    if (row.kind == CoreMethodKind::callable) {
      ASSERT_EQ(rig.gateway.sent.size(), 1u);
      EXPECT_TRUE(replies->received.empty());
      rig.gateway.succeed(method, {{"answer", 1}}, params);
      expectSuccess(replies->only(), {{"answer", 1}});
    } else {
      EXPECT_TRUE(rig.gateway.sent.empty());
      expectError(replies->only(), "core.unknownRequest", "没有这个请求：" + method);
    }
  }
  EXPECT_EQ(rig.gateway.total, 67);
}

TEST(Router, RefusesUnknownNamesTheSameWay) {
  ShellRig rig;
  MainRequestRouter bare(rig.gateway, rig.errors);
  struct Case {
    MainRequestRouter* router;
    const char* method;
  };
  for (const Case c : {Case{&rig.router, "rpc.discover"}, Case{&rig.router, "Runtime.setSpeed"},
                       Case{&rig.router, "runtime.setspeed"}, Case{&rig.router, "nothing.here"},
                       Case{&rig.router, ""}, Case{&bare, "cartridges.open"}}) {
    SCOPED_TRACE(c.method);
    std::vector<CoreReply> received;
    c.router->request(c.method, json::object(),
                      [&](CoreReply r) { received.push_back(std::move(r)); });
    ASSERT_EQ(received.size(), 1u);
    expectError(received[0], "core.unknownRequest", std::string("没有这个请求：") + c.method);
  }
  EXPECT_EQ(rig.gateway.total, 0);
  EXPECT_TRUE(rig.errors.entries.empty());
}

TEST(Router, AddRefusesForeignAndRepeatedMethods) {
  FakeGateway gateway;
  FakeErrorLogger errors;
  MainRequestRouter router(gateway, errors);
  auto noop = [](const json&, ReplyFunction reply) { reply(win32::contracts::successReply(1)); };
  try {
    router.add({{"runtime.setSpeed", noop}});
    ADD_FAILURE() << "a core method was registered";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "不是外壳处理的请求：runtime.setSpeed");
  }
  router.add({{"system.openHelp", noop}, {"system.updateStatus", noop}});
  // Key order: cartridges.open is visited first and stays; system.openHelp fails; the rest goes.
  try {
    router.add({{"cartridges.open", noop},
                {"system.openHelp", noop},
                {"system.updateStatus", noop},
                {"zzz.later", noop}});
    ADD_FAILURE() << "registered twice";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "请求重复登记：system.openHelp");
  }
  std::vector<CoreReply> received;
  router.request("cartridges.open", json::object(), [&](CoreReply r) { received.push_back(r); });
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0].ok);
}

TEST(Router, TheSameHandlerSetTwiceFailsOnItsFirstKey) {
  ShellRig rig;
  EXPECT_THROW(
      {
        try {
          rig.router.add(
              win32::entry::createSystemHandlers({rig.logDirectory, rig.help, rig.updater}));
        } catch (const std::logic_error& error) {
          EXPECT_STREQ(error.what(), "请求重复登记：system.checkUpdate");
          throw;
        }
      },
      std::logic_error);
}

TEST(Router, TurnsHandlerExceptionsIntoReplies) {
  FakeGateway gateway;
  FakeErrorLogger errors;
  MainRequestRouter router(gateway, errors);
  ShellRequestHandlers handlers;
  handlers["system.openHelp"] = [](const json&, ReplyFunction) {
    throw win32::entry::ParamError("drive 缺少");
  };
  handlers["system.updateStatus"] = [](const json&, ReplyFunction) {
    throw std::runtime_error("磁盘坏了");
  };
  // The router answers through the caller's function, not the copy the handler got.
  handlers["system.checkUpdate"] = [](const json&, ReplyFunction reply) {
    reply = [](CoreReply) { ADD_FAILURE() << "the handler's copy answered"; };
    throw win32::entry::ParamError("x");
  };
  router.add(std::move(handlers));

  std::vector<CoreReply> received;
  auto collect = [&](CoreReply r) { received.push_back(std::move(r)); };
  router.request("system.openHelp", json::object(), collect);
  ASSERT_EQ(received.size(), 1u);
  expectError(received[0], "core.invalidParams", "请求参数不正确：drive 缺少");
  EXPECT_TRUE(errors.entries.empty());

  router.request("system.updateStatus", json::object(), collect);
  ASSERT_EQ(received.size(), 2u);
  expectError(received[1], "core.internal", "请求失败，详情已写入日志");
  ASSERT_EQ(errors.entries.size(), 1u);
  EXPECT_FALSE(errors.entries[0].module);
  EXPECT_EQ(errors.entries[0].code, "core.internal");
  EXPECT_EQ(errors.entries[0].message, "外壳请求失败：磁盘坏了");
  EXPECT_EQ(errors.entries[0].context, (json{{"name", "system.updateStatus"}}));

  router.request("system.checkUpdate", json::object(), collect);
  ASSERT_EQ(received.size(), 3u);
  expectError(received[2], "core.invalidParams", "请求参数不正确：x");
}

TEST(Router, AFailingStoreIsLoggedAndAnsweredAsInternal) {
  struct Case {
    const char* method;
    json params;
    const char* failure;
  };
  const std::vector<Case> cases = {
      {"cartridges.recent", json::object(), "最近打开的清单读不出来"},
      {"cartridges.openRecent", {{"id", 1}}, "最近打开的清单读不出来"},
      {"cartridges.open", json::object(), "最近打开的清单读不出来"},
      {"filemanager.openRoot", json::object(), "外壳状态读不出来"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    ShellRig rig;
    rig.recent.broken = true;
    rig.shellState.broken = true;
    rig.dialog.choice = "/roms/a.nes";
    auto replies = rig.call(c.method, c.params);
    expectError(replies->only(), "core.internal", "请求失败，详情已写入日志");
    ASSERT_EQ(rig.errors.entries.size(), 1u);
    EXPECT_EQ(rig.errors.entries[0].message, std::string("外壳请求失败：") + c.failure);
    EXPECT_EQ(rig.errors.entries[0].context, (json{{"name", c.method}}));
    EXPECT_EQ(rig.gateway.total, 0);
  }
}

}  // namespace
}  // namespace velbra::tests::shellrequests
