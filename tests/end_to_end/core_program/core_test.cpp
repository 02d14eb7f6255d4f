// Core's start and stop sequence, request bookkeeping and input parsing, over a small module
// table of test modules.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/unused_runtime.hpp"
#include "platform/request_router.hpp"
#include "requests/host/core.hpp"
#include "shared/core_error.hpp"

namespace velbra::tests {
namespace {
using nlohmann::json;
using requests::host::Core;
using requests::host::ModuleEntry;

struct InputRuntime final : testsupport::UnusedRuntime {
  void sendInput(contracts::hardware::InputEvent event) override {
    std::lock_guard guard(lock);
    received.push_back(std::move(event));
  }
  std::mutex lock;
  std::vector<contracts::hardware::InputEvent> received;
};

// What the test modules record and how the blocking method is held.
struct Probe {
  std::mutex lock;
  std::vector<std::string> stopped;
  bool failDebug = false;
  std::shared_ptr<InputRuntime> runtime;
  std::promise<void> entered;
  std::shared_future<void> release;

  static Probe& get() {
    static Probe probe;
    return probe;
  }
  void reset() {
    std::lock_guard guard(lock);
    stopped.clear();
    failDebug = false;
    runtime = std::make_shared<InputRuntime>();
    entered = {};
  }
  void note(std::string name) {
    std::lock_guard guard(lock);
    stopped.push_back(std::move(name));
  }
};

void stopHook(bootstrap::ModuleRegistry& registry, const char* name) {
  registry.stopHooks.push_back([name] { Probe::get().note(name); });
}

void runtimeModule(bootstrap::ModuleRegistry& registry) {
  registry.provide<contracts::runtime::RuntimeService>(Probe::get().runtime);
  stopHook(registry, "runtime");
}
void devicesModule(bootstrap::ModuleRegistry& registry) {
  stopHook(registry, "devices");
}
void mediaModule(bootstrap::ModuleRegistry& registry) {
  stopHook(registry, "media");
}
void fileManagerModule(bootstrap::ModuleRegistry& registry) {
  stopHook(registry, "filemanager");
}
void debugModule(bootstrap::ModuleRegistry& registry) {
  if (Probe::get().failDebug) throw std::logic_error("debug wiring");
  stopHook(registry, "debug");
}
void testModule(bootstrap::ModuleRegistry& registry) {
  using Token = platform::CancellationToken;
  registry.router.add("test", "test.echo", [](const json& params, const Token&) { return params; });
  registry.router.add("test", "test.throw",
                      [](const json&, const Token&) -> json { throw std::runtime_error("boom"); });
  registry.router.add("test", "test.fail", [](const json&, const Token&) -> json {
    throw shared::CoreError("test.failed", "失败了");
  });
  registry.router.add("test", "test.block", [](const json&, const Token&) {
    auto& probe = Probe::get();
    probe.entered.set_value();
    probe.release.wait();
    return json::object();
  });
}
// Needs the runtime: placed before the runtime module it fails the start.
void needsRuntimeModule(bootstrap::ModuleRegistry& registry) {
  registry.get<contracts::runtime::RuntimeService>();
}

constexpr std::array<ModuleEntry, 6> kModules{{{"runtime", &runtimeModule},
                                               {"devices", &devicesModule},
                                               {"media", &mediaModule},
                                               {"filemanager", &fileManagerModule},
                                               {"test", &testModule},
                                               {"debug", &debugModule}}};
constexpr std::array<ModuleEntry, 2> kMisordered{
    {{"needsRuntime", &needsRuntimeModule}, {"runtime", &runtimeModule}}};

struct Reply {
  bool ok = false;
  std::string text;
};

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Probe::get().reset();
    std::random_device random;
    userData_ = std::filesystem::temp_directory_path() /
                ("velbra-core-host-" + std::to_string(random()) + std::to_string(random()));
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(userData_, ignored);
  }
  std::string launch() const {
    return json{{"userDataPath", userData_.string()}, {"appVersion", "9"}, {"workerCount", 2}}
        .dump();
  }
  static Reply call(Core& core, const std::string& id, const std::string& method,
                    const std::string& params = "{}") {
    std::promise<Reply> done;
    core.request(id, method, params, [&done](bool ok, const std::string& text) {
      done.set_value({ok, text});
    });
    return done.get_future().get();
  }
  std::vector<json> errorLines() const {
    std::vector<json> lines;
    if (!std::filesystem::exists(userData_ / "logs")) return lines;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(userData_ / "logs")) {
      if (entry.path().filename() != "errors.jsonl") continue;
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    }
    return lines;
  }

  std::filesystem::path userData_;
};

TEST_F(CoreTest, StopRunsTheHooksInReverseOrderOfRegistration) {
  Core core(kModules);
  const auto answer = json::parse(core.start(launch()));
  EXPECT_EQ(answer["requests"], (json{"test.block", "test.echo", "test.fail", "test.throw"}));
  core.stop();
  EXPECT_EQ(Probe::get().stopped,
            (std::vector<std::string>{"debug", "filemanager", "media", "devices", "runtime"}));
  core.stop();
  EXPECT_EQ(Probe::get().stopped.size(), 5u);
}

TEST_F(CoreTest, AFailedStartStopsWhatRegisteredAndMayBeRetried) {
  Probe::get().failDebug = true;
  Core core(kModules);
  EXPECT_THROW(core.start(launch()), std::logic_error);
  EXPECT_EQ(Probe::get().stopped,
            (std::vector<std::string>{"filemanager", "media", "devices", "runtime"}));
  EXPECT_EQ(call(core, "1", "test.echo").text,
            R"({"code":"core.unavailable","message":"核心未启动或正在停止"})");

  Probe::get().reset();
  EXPECT_NO_THROW(core.start(launch()));
  EXPECT_TRUE(call(core, "1", "test.echo").ok);
}

TEST_F(CoreTest, AModuleBeforeTheOneItNeedsFailsTheStart) {
  Core core(kMisordered);
  try {
    core.start(launch());
    FAIL() << "started";
  } catch (const std::logic_error& error) {
    EXPECT_NE(std::string(error.what()).find("服务尚未登记："), std::string::npos);
    EXPECT_NE(std::string(error.what()).find("RuntimeService"), std::string::npos);
  }
}

TEST_F(CoreTest, StartsOnlyOnce) {
  Core core(kModules);
  core.start(launch());
  for (int round = 0; round < 2; ++round) {
    try {
      core.start(launch());
      FAIL() << "started twice";
    } catch (const shared::CoreError& error) {
      EXPECT_EQ(error.code(), "core.unavailable");
      EXPECT_STREQ(error.what(), "核心已启动过");
    }
    core.stop();
  }
}

TEST_F(CoreTest, RequestsBeforeStartAndAfterStopAreRefusedAtOnce) {
  Core core(kModules);
  bool answered = false;
  core.request("1", "test.echo", "{}", [&](bool ok, const std::string& text) {
    answered = true;
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, R"({"code":"core.unavailable","message":"核心未启动或正在停止"})");
  });
  EXPECT_TRUE(answered);
  core.start(launch());
  core.stop();
  answered = false;
  core.request("2", "test.echo", "{}", [&](bool ok, const std::string&) {
    answered = true;
    EXPECT_FALSE(ok);
  });
  EXPECT_TRUE(answered);
  EXPECT_THROW(core.input(R"({"type":"key","code":"KeyA","down":true})"), shared::CoreError);
}

TEST_F(CoreTest, ADuplicateIdIsRefusedWhileTheFirstRunsAndFreeAfterwards) {
  Core core(kModules);
  core.start(launch());
  std::promise<void> release;
  Probe::get().release = release.get_future().share();
  auto entered = Probe::get().entered.get_future();
  std::promise<Reply> first;
  core.request("same", "test.block", "{}", [&](bool ok, const std::string& text) {
    first.set_value({ok, text});
  });
  entered.wait();
  const auto second = call(core, "same", "test.echo");
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.text, R"({"code":"core.invalidParams","message":"请求标识重复：same"})");
  release.set_value();
  EXPECT_TRUE(first.get_future().get().ok);
  // The id is released just after the reply; retry until the job has ended.
  Reply again;
  for (int i = 0; i < 200; ++i) {
    again = call(core, "same", "test.echo", "[1]");
    if (again.ok) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(again.text, "[1]");
}

TEST_F(CoreTest, AThrowingHandlerIsLoggedOnceAndAnsweredAsInternal) {
  Core core(kModules);
  core.start(launch());
  const auto internal = call(core, "r7", "test.throw");
  EXPECT_FALSE(internal.ok);
  EXPECT_EQ(internal.text, R"({"code":"core.internal","message":"核心内部错误，详情已写入日志"})");
  const auto own = call(core, "r8", "test.fail");
  EXPECT_EQ(own.text, R"({"code":"test.failed","message":"失败了"})");
  EXPECT_EQ(call(core, "r9", "test.echo", "null").text, "null");
  core.stop();  // the log's writer has flushed once it is released

  const auto lines = errorLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["module"], "test");
  EXPECT_EQ(lines[0]["code"], "core.internal");
  EXPECT_EQ(lines[0]["message"], "boom");
  EXPECT_EQ(lines[0]["context"], (json{{"requestId", "r7"}, {"requestName", "test.throw"}}));
}

TEST_F(CoreTest, QueuedRequestsAreStillAnsweredWhenTheCoreStops) {
  Core core(kModules);
  core.start(launch());
  std::mutex lock;
  int answered = 0;
  for (int i = 0; i < 50; ++i) {
    core.request(std::to_string(i), "test.echo", "{}", [&](bool ok, const std::string&) {
      std::lock_guard guard(lock);
      answered += ok ? 1 : 0;
    });
  }
  core.stop();
  EXPECT_EQ(answered, 50);
}

TEST_F(CoreTest, InputReachesTheRuntimeOnTheCallingThread) {
  Core core(kModules);
  core.start(launch());
  core.input(R"({"type":"key","code":"KeyA","down":true})");
  core.input(
      R"({"type":"gamepad","index":1,"id":"pad","connected":true,"buttons":[true,false,true],"axes":[0.5]})");
  const auto& received = Probe::get().runtime->received;
  ASSERT_EQ(received.size(), 2u);
  const auto& key = std::get<contracts::hardware::KeyInput>(received[0]);
  EXPECT_EQ(key.code, "KeyA");
  EXPECT_TRUE(key.down);
  const auto& pad = std::get<contracts::hardware::GamepadInput>(received[1]);
  EXPECT_EQ(pad.index, 1);
  EXPECT_EQ(pad.id, "pad");
  EXPECT_EQ(pad.buttons, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(pad.axes, (std::vector<double>{0.5}));
}

TEST(InputMessages, AreCheckedBeforeTheyReachTheRuntime) {
  struct Case {
    const char* message;
    const char* error;
  };
  const Case cases[] = {
      {"nope", "输入消息 应为对象"},
      {"[]", "输入消息 应为对象"},
      {R"({"code":"KeyA"})", "缺少字段 type"},
      {R"({"type":"pad"})", "type 的取值不在允许的范围内"},
      {R"({"type":"key","code":"Key-A","down":true})", "code 只能是字母与数字"},
      {R"({"type":"key","code":"KeyA","down":true,"x":1})", "输入消息.x 是不认识的字段"},
      {R"({"type":"key","zzz":1})", "输入消息.zzz 是不认识的字段"},
      {R"({"type":"key","code":"KeyA"})", "缺少字段 down"},
      {R"({"type":"key","code":"KeyA","down":1})", "down 应为布尔值"},
      {R"({"type":"mouse","kind":"move","x":0,"y":0,"dx":0,"dy":0,"buttons":8,"wheel":0})",
       "buttons 不能大于 7"},
      {R"({"type":"mouse","kind":"drag","x":0,"y":0,"dx":0,"dy":0,"buttons":0,"wheel":0})",
       "kind 的取值不在允许的范围内"},
      {R"({"type":"gamepad","index":0,"id":"","connected":true,"buttons":[],"axes":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})",
       "axes 最多 16 项"},
      {R"({"type":"gamepad","index":0,"id":"","connected":true,"buttons":[],"axes":[1.5]})",
       "axes[0] 不能大于 1.000000"},
  };
  for (const auto& c : cases) {
    try {
      requests::host::parseInputMessage(c.message);
      ADD_FAILURE() << c.message;
    } catch (const shared::SchemaError& error) {
      EXPECT_STREQ(error.what(), c.error) << c.message;
    }
  }
  const auto mouse = std::get<contracts::hardware::MouseInput>(requests::host::parseInputMessage(
      R"({"type":"mouse","kind":"wheel","x":1,"y":2,"dx":3,"dy":4,"buttons":5,"wheel":-6})"));
  EXPECT_EQ(mouse.kind, contracts::hardware::MouseInput::kWheel);
  EXPECT_EQ(mouse.buttons, 5u);
  EXPECT_EQ(mouse.wheel, -6.0);
}

}  // namespace
}  // namespace velbra::tests
