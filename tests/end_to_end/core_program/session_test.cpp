// A whole session through velbra-core on a real cartridge, and the machines methods over the
// real machine service.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "driver_session.hpp"
#include "fc_runner/test_rom_runner.hpp"
#include "png_image.hpp"
#include "testdata.hpp"

namespace velbra::tests {
namespace {
using nlohmann::json;

TEST(CoreDriverMachines, ReadParametersBeforeTheServiceAndPassItsErrorsOn) {
  DriverSession session;
  const auto run = session.run({session.launchText(), rpc(1, "machines.list", {{"x", 1}}).dump(),
                                rpc(2, "machines.removeRom", {{"machine", "fc"}}).dump(),
                                rpc(3, "machines.listRoms", {{"machine", "fc"}}).dump(),
                                rpc(4, "machines.list").dump()});
  EXPECT_EQ(run.reply(1)["error"]["message"], "params.x 是不认识的字段");
  EXPECT_EQ(run.reply(2)["error"]["data"]["code"], "machines.romNotNeeded");
  EXPECT_EQ(run.reply(3)["error"]["data"]["code"], "machines.romNotNeeded");
  EXPECT_FALSE(run.reply(4)["result"]["machines"].empty());
}

TEST(CoreDriverSession, RunsNestestFromLoadToEject) {
  const auto rom = testsupport::testdataPath("nes/nestest.nes");
  VELBRA_REQUIRE_DATA(rom);
  DriverSession session;
  json launch = json::parse(session.launchText());
  launch["bundledPluginsPath"] = VELBRA_FEW_PLUGINS_DIR;
  const auto run = session.run({
      // The cartridge goes through the built-in NROM plug-in, as a user's would.
      launch.dump(),
      rpc("load", "cartridges.load", {{"path", rom.string()}}).dump(),
      rpc("power", "runtime.powerOn").dump(),
      rpc("run", "runtime.run", {{"frames", 60}, {"wait", true}}).dump(),
      rpc("shot", "output.screenshot", {{"format", "png"}, {"file", "nestest"}}).dump(),
      rpc("save", "runtime.saveState", {{"name", "a"}}).dump(),
      rpc("more", "runtime.run", {{"frames", 10}, {"wait", true}}).dump(),
      rpc("restore", "runtime.loadState", {{"name", "a"}}).dump(),
      rpc("eject", "cartridges.eject").dump(),
      rpc("after", "runtime.status").dump(),
  });
  for (const char* id : {"load", "power", "run", "shot", "save", "more", "restore", "eject"}) {
    EXPECT_TRUE(run.reply(id).contains("result")) << id << ": " << run.reply(id).dump();
  }
  EXPECT_FALSE(run.reply("after")["result"].contains("cartridge"));

  const auto file = run.reply("shot")["result"]["file"].get<std::string>();
  testsupport::RgbaImage shot;
  ASSERT_TRUE(testsupport::readPng(file, shot)) << file;
  ASSERT_EQ(shot.width, 256u);
  ASSERT_EQ(shot.height, 240u);

  // The same frame from the test-ROM runner: nestest's menu stands still after a few frames.
  auto runner = fctest::TestRomRunner::fromFile(rom);
  runner.run(60);
  const auto ppm = runner.framePpm();
  const std::string header = "P6\n256 240\n255\n";
  ASSERT_GE(ppm.size(), header.size() + 256 * 240 * 3);
  const auto* rgb = ppm.data() + (ppm.size() - 256 * 240 * 3);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < shot.pixels.size(); ++i) {
    const auto pixel = shot.pixels[i];
    const std::uint32_t expected = (std::uint32_t{rgb[i * 3]}) |
                                   (std::uint32_t{rgb[i * 3 + 1]} << 8) |
                                   (std::uint32_t{rgb[i * 3 + 2]} << 16);
    if ((pixel & 0xFFFFFFu) != expected) ++differing;
  }
  EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace velbra::tests
