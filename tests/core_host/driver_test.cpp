// The core as scripts and CI see it: velbra-core over standard input and output.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "driver_session.hpp"

namespace velbra::tests {
namespace {
using nlohmann::json;

TEST(CoreDriver, StartAnswersTheVersionAndEveryMethodInByteOrder) {
  DriverSession session;
  const auto run = session.run({session.launchText()});
  ASSERT_EQ(run.exitCode, 0);
  const auto answer = run.answer();
  EXPECT_EQ(answer["coreVersion"], "0.11.3");
  const auto methods = answer["requests"].get<std::vector<std::string>>();
  EXPECT_TRUE(std::is_sorted(methods.begin(), methods.end()));
  EXPECT_EQ(std::adjacent_find(methods.begin(), methods.end()), methods.end());
  for (const char* method :
       {"system.version", "preferences.list", "mappers.list", "mappers.reload", "output.screenshot",
        "runtime.status", "input.key", "inspector.readMemory", "machines.boot"}) {
    EXPECT_NE(std::find(methods.begin(), methods.end(), method), methods.end()) << method;
  }
}

TEST(CoreDriver, RefusesBadLaunchOptions) {
  struct Case {
    const char* launch;
    const char* message;
  };
  const Case cases[] = {
      {R"({"appVersion":"1"})", "options.userDataPath 缺少"},
      {R"({"userDataPath":"","appVersion":"1"})", "options.userDataPath 至少 1 个字符"},
      {R"({"userDataPath":"/tmp"})", "options.appVersion 缺少"},
      {R"({"userDataPath":"/tmp","appVersion":"1","extra":1})", "options.extra 是不认识的字段"},
      {R"({"userDataPath":"/tmp","appVersion":"1","workerCount":65})",
       "options.workerCount 不能大于 64"},
      {R"({"userDataPath":"/tmp","appVersion":"1","debugPort":0})", "options.debugPort 不能小于 1"},
      {R"({"userDataPath":"/tmp","appVersion":"1","bundledPluginsPath":""})",
       "options.bundledPluginsPath 至少 1 个字符"},
      {"[]", "options 应为对象"},
      {"{", "启动参数不是合法的 JSON"},
  };
  DriverSession session;
  for (const auto& c : cases) {
    const auto run = session.run({c.launch, rpc(1, "system.version").dump()});
    EXPECT_EQ(run.exitCode, 2) << c.launch;
    ASSERT_EQ(run.lines.size(), 1u) << c.launch;
    EXPECT_EQ(run.lines[0]["error"]["code"], "core.invalidParams") << c.launch;
    EXPECT_EQ(run.lines[0]["error"]["message"], c.message) << c.launch;
  }
}

TEST(CoreDriver, AnswersSystemVersion) {
  DriverSession session;
  const auto run = session.run({session.launchText(), rpc("v", "system.version").dump(),
                                rpc("w", "system.version", {{"x", 1}}).dump()});
  EXPECT_EQ(run.reply("v")["result"], (json{{"appVersion", "1.2.3"}, {"coreVersion", "0.11.3"}}));
  const auto refused = run.reply("w")["error"];
  EXPECT_EQ(refused["code"], -32602);
  EXPECT_EQ(refused["data"]["code"], "core.invalidParams");
  EXPECT_EQ(refused["message"], "params.x 是不认识的字段");
}

TEST(CoreDriver, ParameterTextThatIsNotJsonIsRefused) {
  DriverSession session;
  auto empty = rpc(1, "system.version");
  empty["paramsText"] = "";
  auto brace = rpc(2, "system.version");
  brace["paramsText"] = "{";
  const auto run = session.run(
      {session.launchText(), empty.dump(), brace.dump(), rpc(3, "nosuch.method").dump()});
  for (int id : {1, 2}) {
    const auto error = run.reply(id)["error"];
    EXPECT_EQ(error["data"]["code"], "core.invalidParams") << id;
    EXPECT_EQ(error["message"], "params 不是合法的 JSON") << id;
  }
  EXPECT_EQ(run.reply(3)["error"]["data"]["code"], "core.unknownRequest");
  EXPECT_EQ(run.reply(3)["error"]["code"], -32601);
}

TEST(CoreDriver, PreferencesListTheGroupsInModuleOrder) {
  DriverSession session;
  const auto run = session.run({session.launchText(), rpc(1, "preferences.list").dump()});
  const auto result = run.reply(1)["result"];
  std::vector<std::string> groups;
  for (const auto& group : result["groups"]) groups.push_back(group["id"]);
  EXPECT_EQ(groups, (std::vector<std::string>{"appearance", "display", "update", "app", "mappers",
                                              "sound", "input", "printer", "debug"}));
  bool volumeSeen = false;
  for (const auto& item : result["settings"]) {
    if (item["id"] == "sound.volume") {
      volumeSeen = true;
      EXPECT_EQ(item["hidden"], true);
    }
  }
  EXPECT_TRUE(volumeSeen);
}

TEST(CoreDriver, BadInputMessagesAreReportedAndTheCoreGoesOn) {
  DriverSession session;
  const auto run = session.run({session.launchText(), R"({"input":{"type":"pad"}})",
                                R"({"input":{"type":"key","code":"KeyA","down":true}})",
                                rpc(1, "system.version").dump()});
  std::vector<json> inputErrors;
  for (const auto& line : run.lines) {
    if (line.contains("inputError")) inputErrors.push_back(line["inputError"]);
  }
  ASSERT_EQ(inputErrors.size(), 1u);
  EXPECT_EQ(inputErrors[0]["message"], "type 的取值不在允许的范围内");
  EXPECT_TRUE(run.reply(1).contains("result"));
}

}  // namespace
}  // namespace velbra::tests
