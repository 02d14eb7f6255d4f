// The tape methods through velbra-core: parameters read, the real tape store and deck behind
// them, results and errors written as the wire carries them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "driver_session.hpp"

namespace velbra::tests {
namespace {
using nlohmann::json;

TEST(CoreDriverTape, LoadSeekAndEjectASoundFile) {
  DriverSession session;
  const std::string tone = (session.userData() / "tone.flac").string();
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 '" + tone + "' synth 1.5 sine 1000").c_str()), 0);
  const std::string playlist = (session.userData() / "list.m3u8").string();
  std::ofstream(playlist) << "#EXTM3U\n#EXTINF:1,\n" << tone << "\n#EXT-X-ENDLIST\n";
  const auto run = session.run({
      session.launchText(),
      rpc("load", "media.tapeLoad", {{"path", tone}}).dump(),
      rpc("play", "media.tapePlay").dump(),
      rpc("seek", "media.tapeSeek", {{"position", 0.75}}).dump(),
      rpc("timeline", "media.tapeTimeline").dump(),
      rpc("list", "media.tapeLoad", {{"path", playlist}}).dump(),
      rpc("eject", "media.tapeEject").dump(),
      rpc("status", "media.tapeStatus").dump(),
  });
  const json loaded = run.reply("load")["result"]["status"];
  EXPECT_EQ(loaded["loaded"], true);
  EXPECT_EQ(loaded["fileName"], "tone.flac");
  EXPECT_EQ(loaded["mode"], "stopped");
  EXPECT_NEAR(loaded["duration"].get<double>(), 1.5, 0.01);
  EXPECT_EQ(loaded["stereo"], false);
  EXPECT_EQ(loaded["serial"], 1);
  EXPECT_EQ(loaded["physical"]["attached"], false);
  EXPECT_EQ(run.reply("play")["error"]["data"]["code"], "media.tapeNotConnected");
  EXPECT_EQ(run.reply("seek")["result"]["status"]["position"], 0.75);
  const json timeline = run.reply("timeline")["result"]["timeline"];
  EXPECT_EQ(timeline["serial"], 1);
  EXPECT_NE(timeline["state"], "none");
  EXPECT_EQ(run.reply("list")["error"]["data"]["code"], "media.tapeUnsupported");
  EXPECT_EQ(run.reply("eject")["result"]["status"]["serial"], 2);
  EXPECT_EQ(run.reply("status")["result"]["status"]["loaded"], false);
}

}  // namespace
}  // namespace velbra::tests
