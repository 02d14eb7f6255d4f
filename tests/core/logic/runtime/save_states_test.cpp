// The in-memory save states: the 32-name table, the runtime's counters around a load, the
// machine's refusals as runtime errors, and the table's life across machine changes.

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "runtime_rig.hpp"

namespace velbra::runtimetest {
namespace {

using contracts::runtime::ResetKind;
using contracts::runtime::RunQuota;
using contracts::runtime::RuntimeState;
using shared::CoreError;

// "code: message" of what body throws, "" when it returns.
template <typename Body>
std::string failure(Body&& body) {
  try {
    body();
  } catch (const CoreError& error) {
    return error.code() + ": " + error.what();
  }
  return "";
}

TEST(SaveStates, ThirtyTwoNamesFitTheThirtyThirdDoesNotAndOverwritingAlwaysWorks) {
  RuntimeRig rig;
  auto& rt = *rig.runtime;
  rig.boot();
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(failure([&] { rt.saveState("s" + std::to_string(i)); }), "") << i;
  }
  EXPECT_EQ(failure([&] { rt.saveState("s32"); }),
            "runtime.stateLimit: 存档最多 32 个，先用同名覆盖或换卡带清空");
  rt.startRun({RunQuota::kFrames, 5}).get();
  EXPECT_EQ(failure([&] { rt.saveState("s7"); }), "") << "an existing name is replaced";
  rt.startRun({RunQuota::kFrames, 5}).get();
  rt.loadState("s7");
  EXPECT_EQ(rt.state().frame, 5u) << "the replaced entry is the one loaded";
  EXPECT_EQ(failure([&] { rt.loadState("s32"); }), "runtime.noState: 没有名为 s32 的存档");
}

TEST(SaveStates, ALoadRestoresTheFrameCounterAndKeepsTheRunMode) {
  RuntimeRig rig;
  auto& rt = *rig.runtime;
  FakeMachine& machine = rig.boot();
  rt.startRun({RunQuota::kFrames, 100}).get();
  rt.saveState("at100");
  EXPECT_TRUE(rig.events->named("runtime.stateChanged").back().payload["reason"] == "runEnded")
      << "saving publishes nothing";
  rt.startRun({RunQuota::kFrames, 300}).get();
  ASSERT_EQ(rt.state().frame, 400u);
  EXPECT_EQ(rt.loadState("at100"), (RuntimeState{"on", "paused"}));
  EXPECT_EQ(rt.state().frame, 100u);
  EXPECT_EQ(rig.onSim([&] { return machine.frames; }), 100u);
  EXPECT_EQ(rig.events->named("runtime.stateChanged").back().payload,
            (nlohmann::json{{"power", "on"}, {"mode", "paused"}, {"reason", "loadState"}}));
  // A running machine goes on from the restored moment.
  rt.resume();
  rt.loadState("at100");
  EXPECT_EQ(rt.state().mode, "running");
}

TEST(SaveStates, ALoadEndsABoundedRunAndLetsHeldKeysGoFirst) {
  RuntimeRig rig;
  auto& rt = *rig.runtime;
  FakeMachine& machine = rig.boot();
  rt.saveState("a");
  rt.reset(ResetKind::soft, {"F8"});
  auto run = rt.startRun({RunQuota::kFrames, 1'000'000'000});
  // The keys are let go before the image is loaded, so the machine sees them released.
  rt.loadState("a");
  EXPECT_EQ(run.get().stopped, "interrupted");
  const auto inputs = rig.onSim([&] { return machine.inputs; });
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_FALSE(std::get<hw::KeyInput>(inputs[1]).down);
  const std::size_t inputsAtLoad = inputs.size();
  rt.startRun({RunQuota::kFrames, 40}).get();
  EXPECT_EQ(rig.onSim([&] { return machine.inputs.size(); }), inputsAtLoad);
}

TEST(SaveStates, ErrorTable) {
  struct Case {
    const char* name;
    std::function<void(RuntimeRig&)> setUp;
    std::function<void(contracts::runtime::RuntimeService&)> call;
    std::string error;
  };
  const Case cases[] = {
      {"save without a machine", [](RuntimeRig&) {}, [](auto& rt) { rt.saveState("a"); },
       "runtime.noCartridge: 还没有装入卡带，无法存档"},
      {"load without a machine", [](RuntimeRig&) {}, [](auto& rt) { rt.loadState("a"); },
       "runtime.noCartridge: 还没有装入卡带，无法读档"},
      {"save while unpowered", [](RuntimeRig& rig) { rig.boot(false); },
       [](auto& rt) { rt.saveState("a"); }, "runtime.notPowered: 主机没有通电，无法存档"},
      {"load of a name never saved", [](RuntimeRig& rig) { rig.boot(); },
       [](auto& rt) { rt.loadState("无此名"); }, "runtime.noState: 没有名为 无此名 的存档"},
      {"save refused by the machine",
       [](RuntimeRig& rig) {
         rig.boot();
         rig.runtime->runOnSimulation(
             [&] { rig.factory->last->saveFailure = "hardware.stateUnsupported"; });
       },
       [](auto& rt) { rt.saveState("a"); }, "runtime.stateUnsupported: 这台机器不能存档"},
      {"other save failures pass through",
       [](RuntimeRig& rig) {
         rig.boot();
         rig.runtime->runOnSimulation([&] { rig.factory->last->saveFailure = "hardware.cpuJam"; });
       },
       [](auto& rt) { rt.saveState("a"); }, "hardware.cpuJam: 这台机器不能存档"},
      {"load refused by the machine",
       [](RuntimeRig& rig) {
         rig.boot();
         rig.runtime->saveState("a");
         rig.runtime->runOnSimulation(
             [&] { rig.factory->last->loadFailure = "hardware.stateUnsupported"; });
       },
       [](auto& rt) { rt.loadState("a"); }, "runtime.stateUnsupported: 存档与这台机器不符"},
  };
  for (const Case& c : cases) {
    RuntimeRig rig;
    c.setUp(rig);
    const auto before = rig.runtime->state();
    rig.events->clear();
    EXPECT_EQ(failure([&] { c.call(*rig.runtime); }), c.error) << c.name;
    EXPECT_TRUE(rig.events->named("runtime.stateChanged").empty()) << c.name;
    EXPECT_EQ(rig.runtime->state().power, before.power) << c.name;
  }
}

TEST(SaveStates, AnImageThatDoesNotFitLeavesTheMachineOffAndTheEntryInTheTable) {
  RuntimeRig rig;
  auto& rt = *rig.runtime;
  FakeMachine& machine = rig.boot(true, true);
  rt.saveState("a");
  rt.runOnSimulation([&] { machine.loadFailure = "hardware.stateCorrupt"; });
  rig.events->clear();
  EXPECT_EQ(failure([&] { rt.loadState("a"); }), "runtime.stateIncompatible: 存档与这台机器不符");
  // The event was out before the caller saw the error.
  const auto changed = rig.events->named("runtime.stateChanged");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].payload,
            (nlohmann::json{{"power", "off"}, {"mode", "paused"}, {"reason", "powerOff"}}));
  EXPECT_EQ(rt.state().power, "off");
  rt.runOnSimulation([&] { machine.loadFailure.reset(); });
  EXPECT_EQ(rt.loadState("a"), (RuntimeState{"on", "paused"})) << "the entry stayed";
}

TEST(SaveStates, EveryNewMachineStartsWithAnEmptyTable) {
  RuntimeRig rig;
  auto& rt = *rig.runtime;
  rig.boot();
  rt.saveState("a");
  rt.powerOff();
  rt.powerOn(false);
  rt.reset(ResetKind::hard, {});
  EXPECT_EQ(failure([&] { rt.loadState("a"); }), "") << "power and resets keep the table";
  rig.boot();
  EXPECT_EQ(failure([&] { rt.loadState("a"); }), "runtime.noState: 没有名为 a 的存档");
  rt.saveState("b");
  rt.ejectCartridge();
  EXPECT_EQ(failure([&] { rt.loadState("b"); }), "runtime.noCartridge: 还没有装入卡带，无法读档");
  rig.boot();
  EXPECT_EQ(failure([&] { rt.loadState("b"); }), "runtime.noState: 没有名为 b 的存档");
}

TEST(SaveStates, ANewRomFromTheSourceRebuildsTheMachineAndEmptiesTheTable) {
  RuntimeRig rig;
  auto& rt = *rig.runtime;
  rig.boot();
  rt.saveState("a");
  rt.setMachineRomSource([](const std::string&) {
    return std::optional<contracts::runtime::MachineRom>({{9, 9}, "v2"});
  });
  rt.powerOn(false);
  EXPECT_EQ(rt.state().romLabel, std::optional<std::string>("v2"));
  EXPECT_EQ(failure([&] { rt.loadState("a"); }), "runtime.noState: 没有名为 a 的存档");
}

}  // namespace
}  // namespace velbra::runtimetest
