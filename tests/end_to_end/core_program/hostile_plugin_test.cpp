// Hostile plug-in scripts through velbra-core: each kind of runaway or failing script, at the
// top level, in reset, in a register handler and in a timer, is stopped with its message while
// the core goes on answering; and a timer re-armed every CPU cycle cannot hold the runtime.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver_session.hpp"
#include "plugin_fixtures.hpp"

namespace velbra::tests {
namespace hostile_plugins {
namespace {
using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kDeadline = 60s;
namespace fs = std::filesystem;

// 32 KiB of program and 8 KiB of pictures: at $C000 a loop that writes $8000 (or only
// jumps), with every vector pointing there.
fs::path writeRom(const fs::path& file, int mapper, bool writes) {
  std::vector<std::uint8_t> bytes = {'N',
                                     'E',
                                     'S',
                                     0x1A,
                                     2,
                                     1,
                                     static_cast<std::uint8_t>((mapper & 15) << 4),
                                     static_cast<std::uint8_t>(mapper & 0xF0)};
  bytes.resize(16, 0);
  std::vector<std::uint8_t> prg(32768, 0xEA);
  const std::vector<std::uint8_t> loop =
      writes ? std::vector<std::uint8_t>{0x78, 0xA9, 0x00, 0x8D, 0x00, 0x80, 0x4C, 0x03, 0xC0}
             : std::vector<std::uint8_t>{0x78, 0x4C, 0x01, 0xC0};
  std::copy(loop.begin(), loop.end(), prg.begin() + 0x4000);
  for (std::size_t vector = 0x7FFA; vector < 0x8000; vector += 2) {
    prg[vector] = 0x00;
    prg[vector + 1] = 0xC0;
  }
  bytes.insert(bytes.end(), prg.begin(), prg.end());
  bytes.resize(bytes.size() + 8192, 0);
  testsupport::writeBytes(file, bytes);
  return file;
}

struct Hostile {
  const char* name;
  const char* body;
  const char* message;  // after "在 <stage> 时"
};

const Hostile kHostile[] = {
    {"endlessLoop", "for (;;) {}", "执行超过 50 毫秒，已中止"},
    {"regex", R"(/^(a+)+$/.test("a".repeat(40) + "!"))", "执行超过 50 毫秒，已中止"},
    {"sparseIndexOf", "const a = []; a.length = 2 ** 32 - 1; a.indexOf(1)",
     "执行超过 50 毫秒，已中止"},
    // Loops inside built-ins over a few megabytes: seconds of work that only a poll cuts short.
    {"typedSort",
     "const a = new Uint16Array(2 ** 21); for (let i = 0; i < 4096; ++i) a[i] = i * 13;\n"
     "for (let n = 4096; n < a.length; n *= 2) a.copyWithin(n, 0, n); a.sort()",
     "执行超过 50 毫秒，已中止"},
    {"typedJoin", R"(new Uint8Array(2 ** 23).join(""))", "执行超过 50 毫秒，已中止"},
    {"typedSetArrayLike", "new Uint8Array(2 ** 22).set({ length: 2 ** 22 })",
     "执行超过 50 毫秒，已中止"},
    // One product or one repeat of these sizes can end inside the limit on an idle fast core:
    // a hundred in a row cannot, and only the poll inside one of them cuts the run short.
    {"bigIntMultiply",
     "const x = 1n << 6000000n; let y; for (let i = 0; i < 100; ++i) y = (x - 1n) * (x - 3n)",
     "执行超过 50 毫秒，已中止"},
    {"bigIntPower", "7n ** 3000000n", "执行超过 50 毫秒，已中止"},
    {"bigIntDivide", "((1n << 4000000n) - 1n) / ((1n << 2000000n) - 3n)",
     "执行超过 50 毫秒，已中止"},
    {"bigIntToString", "((1n << 4000000n) - 1n).toString()", "执行超过 50 毫秒，已中止"},
    {"stringRepeat", R"(let s; for (let i = 0; i < 100; ++i) s = "ab".repeat(2 ** 22))",
     "执行超过 50 毫秒，已中止"},
    {"stringPadStart", R"("".padStart(2 ** 24, "ab"))", "执行超过 50 毫秒，已中止"},
    {"hugeAllocation", R"(let s = "x"; for (;;) s += s)", "超出 32 MB 的内存上限"},
    {"deepRecursion", "const f = (n) => f(n + 1) + 1; f(0)", "调用栈超出上限"},
    {"throw", R"(throw new Error("boom"))", "出错：Error: boom ["},
};

struct Place {
  const char* name;
  const char* stage;
};

const Place kPlaces[] = {
    {"top", "加载"}, {"reset", "reset"}, {"register", "write"}, {"timer", "onTimer"}};

std::string moduleFor(const Place& place, const Hostile& hostile) {
  // The manifest declares a write register, so every module exports write.
  const std::string body = std::string(hostile.body) + ";\n";
  const std::string where = place.name;
  if (where == "top") return body + "export default { write(ctx) {} };\n";
  if (where == "reset")
    return "export default { write(ctx) {},\n  reset(ctx) {\n" + body + "} };\n";
  if (where == "register") return "export default { write(ctx) {\n" + body + "} };\n";
  return "export default { write(ctx) {},\n  reset(ctx) { ctx.timer.after(\"t\", 1000); },\n"
         "  onTimer(ctx) {\n" +
         body + "} };\n";
}

std::string expectedStart(const Place& place, const Hostile& hostile) {
  const std::string kind = hostile.name;
  if (kind == "throw" && std::string(place.name) == "top") {
    return "插件 hostile 的 main.js 无法加载：Error: boom [";
  }
  return std::string("插件 hostile 的脚本在 ") + place.stage + " 时" + hostile.message;
}

// The message of an error reply or of a runtime.error event, or "".
std::string failureText(const json& line) {
  if (!line.is_object()) return {};
  if (line.value("method", "") == "runtime.error") return line["params"].value("message", "");
  if (line.contains("error") && line["error"].is_object())
    return line["error"].value("message", "");
  return {};
}

// The reply to request `id`, or null when none came in time.
json replyTo(DriverProcess& core, const std::string& id) {
  json reply;
  core.waitFor(
      [&](const json& line) {
        if (line.value("id", json()) != id) return false;
        reply = line;
        return true;
      },
      kDeadline);
  return reply;
}

TEST(CoreDriverHostilePlugins, EveryRunawayIsStoppedAndTheCoreGoesOn) {
  std::chrono::milliseconds worst{0};
  std::string worstCase;
  for (const Place& place : kPlaces) {
    for (const Hostile& hostile : kHostile) {
      const std::string label = std::string(place.name) + "/" + hostile.name;
      SCOPED_TRACE(label);
      DriverSession session;
      std::string manifest = testsupport::pluginManifest("hostile", "1.0.0");
      manifest.insert(manifest.size() - 1,
                      R"(, "registers": [{"bus": "cpu", "range": "$8000-$FFFF", "write": true}])");
      const fs::path package = session.userData() / "hostile.emap";
      testsupport::writeBytes(package,
                              testsupport::pluginPackage(manifest, moduleFor(place, hostile)));
      const fs::path rom = writeRom(session.userData() / "writer.nes", 0, true);

      DriverProcess core(session);
      core.send(session.launchText(false));
      ASSERT_TRUE(
          core.waitFor([](const json& line) { return line.contains("coreVersion"); }, kDeadline));
      const std::string expected = expectedStart(place, hostile);
      auto start = std::chrono::steady_clock::now();
      core.send(rpc("install", "mappers.install", {{"path", package.string()}}).dump());
      if (std::string(place.name) != "top") {
        const json installed = replyTo(core, "install");
        ASSERT_FALSE(installed.is_null()) << "no reply to the install";
        // A refused install leaves nothing to run: say why now, not after the wait below.
        ASSERT_TRUE(installed.contains("result")) << "install refused: " << installed.dump();
        start = std::chrono::steady_clock::now();
        core.send(rpc("load", "cartridges.load", {{"path", rom.string()}}).dump());
        core.send(rpc("power", "runtime.powerOn").dump());
        core.send(rpc("run", "runtime.run", {{"frames", 30}, {"wait", true}}).dump());
      }
      const bool stopped = core.waitFor(
          [&](const json& line) { return failureText(line).starts_with(expected); }, kDeadline);
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      EXPECT_TRUE(stopped) << "no failure starting " << expected;
      if (elapsed > worst) {
        worst = elapsed;
        worstCase = label;
      }
      // The core still answers, and ends in order.
      core.send(rpc("version", "system.version").dump());
      EXPECT_TRUE(core.waitFor(
          [](const json& line) { return line.value("id", json()) == "version"; }, kDeadline));
      core.closeInput();
      const DriverRun run = core.finish(kDeadline);
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_TRUE(run.reply("version").contains("result"));
      if (std::string(place.name) == "top") {
        EXPECT_EQ(run.reply("install")["error"]["data"]["code"],
                  std::string(hostile.name) == "throw" ? "mappers.invalidPackage"
                                                       : "mappers.limitExceeded");
      }
    }
  }
  // From the request (the install at the top level, else the load) to the failure, loading
  // and power-on included; for the record, not asserted.
  std::cout << "worst time to the failure: " << worst.count() << " ms (" << worstCase << ")\n";
  RecordProperty("worstMilliseconds", static_cast<int>(worst.count()));
}

// The reported back-trace crashes: a user package in the plug-in folder at start that ended
// every start, the same package installed, and one whose write handler ended the core at the
// first mapper write. The core starts, refuses or stops each, and goes on to a clean end.
TEST(CoreDriverHostilePlugins, TheBackTraceCrashesNeverEndTheCore) {
  DriverSession session;
  const fs::path data(VELBRA_CORE_HOST_DATA_DIR);
  fs::create_directories(session.userData() / "plugins");
  fs::copy_file(data / "plugin-backtrace-crash.emap",
                session.userData() / "plugins" / "backtrace-crash.emap");
  const fs::path rom = writeRom(session.userData() / "mmc1.nes", 1, true);
  DriverProcess core(session);
  core.send(session.launchText(false));
  ASSERT_TRUE(
      core.waitFor([](const json& line) { return line.contains("coreVersion"); }, kDeadline));
  core.send(rpc("list", "mappers.list").dump());
  core.send(
      rpc("install", "mappers.install", {{"path", (data / "plugin-backtrace-crash.emap").string()}})
          .dump());
  core.send(rpc("installWrite", "mappers.install",
                {{"path", (data / "plugin-backtrace-crash-in-write.emap").string()}})
                .dump());
  core.send(rpc("load", "cartridges.load", {{"path", rom.string()}}).dump());
  core.send(rpc("power", "runtime.powerOn").dump());
  core.send(rpc("run", "runtime.run", {{"frames", 30}, {"wait", true}}).dump());
  EXPECT_TRUE(core.waitFor(
      [](const json& line) {
        return failureText(line).starts_with("插件 backtrace-write 的脚本在 write 时");
      },
      kDeadline));
  core.send(rpc("version", "system.version").dump());
  EXPECT_TRUE(core.waitFor([](const json& line) { return line.value("id", json()) == "version"; },
                           kDeadline));
  core.closeInput();
  const DriverRun run = core.finish(kDeadline);
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_TRUE(run.reply("list").contains("result")) << run.reply("list").dump();
  EXPECT_EQ(run.reply("list")["result"].dump().find("backtrace-crash"), std::string::npos);
  EXPECT_EQ(run.reply("install")["error"]["data"]["code"], "mappers.limitExceeded");
  EXPECT_TRUE(run.reply("installWrite").contains("result")) << run.reply("installWrite").dump();
  EXPECT_TRUE(run.reply("version").contains("result"));
}

// A package whose top level never ends once kept the core from starting at all.
TEST(CoreDriverHostilePlugins, ARunawayUserPackageDoesNotHoldTheStart) {
  DriverSession session;
  const std::string module = std::string(kHostile[1].body) + ";\nexport default {};\n";
  testsupport::writeBytes(
      session.userData() / "plugins" / "hostile.emap",
      testsupport::pluginPackage(testsupport::pluginManifest("hostile", "1.0.0"), module));
  const auto run = session.run({session.launchText(), rpc("list", "mappers.list").dump()});
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_TRUE(run.reply("list").contains("result")) << run.reply("list").dump();
  EXPECT_EQ(run.reply("list")["result"].dump().find("hostile"), std::string::npos);
}

// An MMC1 whose timer re-arms itself every CPU cycle around a short busy loop: each call is
// far inside the limit, but a frame of them took seconds and held every queued job.
TEST(CoreDriverHostilePlugins, ABusyTimerIsStoppedByTheFrameBudget) {
  DriverSession session;
  const fs::path rom = writeRom(session.userData() / "mmc1.nes", 1, false);
  DriverProcess core(session);
  core.send(session.launchText());
  core.send(rpc("install", "mappers.install",
                {{"path", std::string(VELBRA_CORE_HOST_DATA_DIR) + "/plugin-busy-timer.emap"}})
                .dump());
  const json installed = replyTo(core, "install");
  ASSERT_FALSE(installed.is_null()) << "no reply to the install";
  // Without the package no timer runs: say why now, not after the wait for its failure.
  ASSERT_TRUE(installed.contains("result")) << "install refused: " << installed.dump();
  core.send(rpc("load", "cartridges.load", {{"path", rom.string()}}).dump());
  core.send(rpc("power", "runtime.powerOn").dump());
  core.send(rpc("run", "runtime.run", {{"frames", 600}, {"wait", false}}).dump());
  ASSERT_TRUE(core.waitFor(
      [](const json& line) {
        return line.value("method", "") == "runtime.stateChanged" &&
               line["params"].value("reason", "") == "run";
      },
      kDeadline));
  const auto start = std::chrono::steady_clock::now();
  core.send(rpc("pause", "runtime.pause").dump());
  ASSERT_TRUE(core.waitFor([](const json& line) { return line.value("id", json()) == "pause"; },
                           kDeadline));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  const auto stopped = [](const json& line) {
    return failureText(line) == "插件 mmc1 的脚本在 onTimer 时执行超过 50 毫秒，已中止";
  };
  // On a busy machine the pause can be served before the first frame, when no timer has run
  // yet: then the runaway meets its budget once the machine runs again.
  if (!core.waitFor(stopped, 0ms)) {
    core.send(rpc("again", "runtime.run", {{"frames", 600}, {"wait", false}}).dump());
  }
  ASSERT_TRUE(core.waitFor(stopped, kDeadline));
  core.closeInput();
  const DriverRun ended = core.finish(kDeadline);
  EXPECT_EQ(ended.exitCode, 0);
  EXPECT_TRUE(ended.reply("install").contains("result")) << ended.reply("install").dump();
  std::cout << "runtime.pause answered after " << elapsed.count() << " ms\n";
  RecordProperty("pauseMilliseconds", static_cast<int>(elapsed.count()));
}

}  // namespace
}  // namespace hostile_plugins
}  // namespace velbra::tests
