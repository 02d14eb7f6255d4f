// How velbra-core ends: at the end of its input and on SIGTERM or SIGINT, with a run still
// going, it cancels the run, answers its request, stops the core in order (the cartridge's
// battery RAM is written) and exits 0.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver_session.hpp"

namespace velbra::tests {
namespace {
using nlohmann::json;
using namespace std::chrono_literals;

// Generous: the sanitizers and a loaded machine slow everything; the stop itself is quick.
constexpr auto kDeadline = 60s;

std::vector<std::uint8_t> savedBattery(const std::filesystem::path& userData) {
  const auto folder = userData / "saves";
  if (!std::filesystem::exists(folder)) return {};
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".sav") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return {};
}

json launchWithPlugins(const DriverSession& session) {
  json launch = json::parse(session.launchText());
  launch["bundledPluginsPath"] = VELBRA_FEW_PLUGINS_DIR;
  return launch;
}

std::string padEcho() { return std::string(VELBRA_TEST_ROM_DIR) + "/pad_echo.bin"; }

// The input ends while a run of about 19 hours goes on: the driver does not wait for it.
TEST(CoreDriverStop, EndOfInputEndsTheRunAndStopsInOrder) {
  DriverSession session;
  json run = rpc("run", "runtime.run", {{"frames", 4000000}, {"wait", true}});
  run["wait"] = false;
  const auto ended = session.run({launchWithPlugins(session).dump(),
                                  rpc("load", "cartridges.load", {{"path", padEcho()}}).dump(),
                                  rpc("power", "runtime.powerOn").dump(), run.dump(),
                                  R"({"sleep": 300})"});
  EXPECT_EQ(ended.exitCode, 0);
  const json answer = ended.reply("run");
  ASSERT_TRUE(answer.contains("result")) << answer.dump();
  EXPECT_EQ(answer["result"]["stopped"], "interrupted");
  const auto battery = savedBattery(session.userData());
  ASSERT_EQ(battery.size(), 8192u) << "no battery save was written";
  EXPECT_NE(battery[0], 0) << "the battery RAM the program wrote was not saved";
}

TEST(CoreDriverStop, StopSignalsEndTheRunAndStopInOrder) {
  struct Case {
    const char* name;
    int signal;
  };
  for (const Case c : {Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT}}) {
    SCOPED_TRACE(c.name);
    DriverSession session;
    json launch = json::parse(session.launchText());
    launch["bundledPluginsPath"] = VELBRA_FEW_PLUGINS_DIR;
    DriverProcess core(session);
    core.send(launch.dump());
    core.send(rpc("load", "cartridges.load",
                  {{"path", std::string(VELBRA_TEST_ROM_DIR) + "/pad_echo.bin"}})
                  .dump());
    core.send(rpc("power", "runtime.powerOn").dump());
    // About 19 hours of frames: only a stop ends it.
    json run = rpc("run", "runtime.run", {{"frames", 4000000}, {"wait", true}});
    run["wait"] = false;
    core.send(run.dump());
    ASSERT_TRUE(core.waitFor(
        [](const json& line) {
          return line.value("method", "") == "runtime.stateChanged" &&
                 line["params"].value("reason", "") == "run";
        },
        kDeadline))
        << "the run did not start";
    // A few frames, so the program has written its battery RAM.
    core.send(R"({"sleep": 200})");
    core.send(rpc("status", "runtime.status").dump());
    ASSERT_TRUE(core.waitFor([](const json& line) { return line.value("id", json()) == "status"; },
                             kDeadline));
    core.signal(c.signal);
    const DriverRun ended = core.finish(kDeadline);
    EXPECT_EQ(ended.exitCode, 0) << "the driver did not end by itself";
    // The run is ended by the stop, and its waiting request is still answered.
    const json answer = ended.reply("run");
    ASSERT_TRUE(answer.contains("result")) << answer.dump();
    EXPECT_EQ(answer["result"]["stopped"], "interrupted");
    const auto battery = savedBattery(session.userData());
    ASSERT_EQ(battery.size(), 8192u) << "no battery save was written";
    EXPECT_NE(battery[0], 0) << "the battery RAM the program wrote was not saved";
  }
}

}  // namespace
}  // namespace velbra::tests
