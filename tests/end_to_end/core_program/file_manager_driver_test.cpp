// The media library through velbra-core: images, imports, undo, change notification and the
// floppy drives, as a client sees them.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "disk/fat_tools.hpp"
#include "driver_session.hpp"
#include "text_files.hpp"

namespace velbra::tests {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

// The events after the reply to `after`, up to the reply to `before` (an operation publishes
// before it answers).
std::vector<json> eventsBetween(const DriverRun& run, const json& after, const json& before,
                                const std::string& name) {
  std::vector<json> found;
  bool inside = false;
  for (const auto& line : run.lines) {
    if (!line.is_object()) continue;
    if (line.contains("id") && line["id"] == after) inside = true;
    if (line.contains("id") && line["id"] == before) break;
    if (inside && line.value("method", "") == name) found.push_back(line);
  }
  return found;
}

class CoreDriverFileManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveFatTools()) GTEST_SKIP() << "dosfstools and mtools are not installed";
    root_ = session_.userData() / "library";
    fs::create_directories(root_);
    testsupport::writeText(session_.userData() / "drop/one.txt", "first file");
    testsupport::writeText(session_.userData() / "drop/three.bas", "10 PRINT 3");
  }
  std::string drop(const std::string& name) const {
    return (session_.userData() / "drop" / name).string();
  }
  DriverSession session_;
  fs::path root_;
};

TEST_F(CoreDriverFileManager, ImportListUndo) {
  const std::string image = "新建磁盘镜像.img";
  std::vector<std::string> lines = {
      session_.launchText(),
      rpc("root", "filemanager.setRoot", {{"path", root_.string()}}).dump(),
      rpc("create", "filemanager.createImage", {{"directory", ""}, {"kind", "fat1440"}}).dump(),
      rpc("import", "filemanager.importFiles",
          {{"image", image},
           {"directory", json::array()},
           {"paths", {drop("one.txt"), drop("two.txt"), drop("three.bas")}}})
          .dump(),
      rpc("list", "filemanager.list", {{"image", image}, {"directory", json::array()}}).dump(),
      rpc("undo", "filemanager.undo", {{"image", image}}).dump(),
      rpc("again", "filemanager.list", {{"image", image}, {"directory", json::array()}}).dump(),
  };
  // 101 changes: the history keeps the newest 100.
  for (int i = 0; i < 101; ++i) {
    lines.push_back(
        rpc("d" + std::to_string(i), "filemanager.makeDirectory",
            {{"image", image}, {"directory", json::array()}, {"name", "D" + std::to_string(i)}})
            .dump());
  }
  lines.push_back(
      rpc("deep", "filemanager.list", {{"image", image}, {"directory", json::array()}}).dump());
  const auto run = session_.run(lines);
  ASSERT_EQ(run.reply("root")["result"], (json{{"available", true}})) << run.reply("root").dump();
  ASSERT_EQ(run.reply("create")["result"]["path"], image);
  const auto outcomes = run.reply("import")["result"]["outcomes"];
  ASSERT_EQ(outcomes.size(), 3u) << run.reply("import").dump();
  EXPECT_EQ(outcomes[0]["ok"], true);
  EXPECT_EQ(outcomes[1]["ok"], false);
  EXPECT_EQ(outcomes[1]["name"], "two.txt");
  EXPECT_EQ(outcomes[2]["ok"], true);
  EXPECT_EQ(run.reply("list")["result"]["undoDepth"], 1);
  EXPECT_EQ(run.reply("list")["result"]["entries"].size(), 2u);
  EXPECT_EQ(run.reply("undo")["result"]["description"], "导入 2 个文件");
  EXPECT_EQ(run.reply("again")["result"]["undoDepth"], 0);
  EXPECT_TRUE(run.reply("again")["result"]["entries"].empty());
  EXPECT_EQ(run.reply("deep")["result"]["undoDepth"], 100);
  EXPECT_EQ(run.reply("deep")["result"]["entries"].size(), 101u);
  EXPECT_TRUE(testsupport::fatImageIsSound(root_ / image));
  const auto changed = eventsBetween(run, "create", "list", "filemanager.imageChanged");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["params"], (json{{"image", image}}));
}

TEST_F(CoreDriverFileManager, BurstsDrivesAndTheDriveGuard) {
  const std::string image = "新建磁盘镜像.img";
  std::vector<std::string> lines = {
      session_.launchText(),
      rpc("root", "filemanager.setRoot", {{"path", root_.string()}}).dump(),
      rpc("create", "filemanager.createImage", {{"directory", ""}, {"kind", "fat1440"}}).dump(),
      json{{"sleep", 400}}.dump(),
      rpc("quiet", "filemanager.blankKinds").dump(),
  };
  // Ten changes sent without waiting, so the burst stays well inside the 150 ms window.
  for (int i = 0; i < 10; ++i) {
    auto request = rpc("folder" + std::to_string(i), "filemanager.makeFolder",
                       {{"directory", ""}, {"name", "f"}});
    request["wait"] = false;
    lines.push_back(request.dump());
  }
  lines.push_back(json{{"sleep", 500}}.dump());
  lines.push_back(rpc("burst-end", "filemanager.blankKinds").dump());
  // An image in drive 0 is changed through the drive; the media service writes it back.
  lines.push_back(
      rpc("insert", "media.floppyInsert", {{"drive", 0}, {"path", (root_ / image).string()}})
          .dump());
  lines.push_back(rpc("mkdir", "filemanager.makeDirectory",
                      {{"image", image}, {"directory", json::array()}, {"name", "DOCS"}})
                      .dump());
  lines.push_back(
      rpc("inDrive", "filemanager.list", {{"image", image}, {"directory", json::array()}}).dump());
  lines.push_back(
      rpc("games", "filemanager.makeFolder", {{"directory", ""}, {"name", "games"}}).dump());
  lines.push_back(
      rpc("second", "filemanager.createImage", {{"directory", "games"}, {"kind", "fat1440"}})
          .dump());
  lines.push_back(rpc("insert2", "media.floppyInsert",
                      {{"drive", 1}, {"path", (root_ / "games" / image).string()}})
                      .dump());
  lines.push_back(
      rpc("rename", "filemanager.renameItem", {{"path", "games"}, {"name", "played"}}).dump());
  lines.push_back(json{{"sleep", 300}}.dump());
  const auto run = session_.run(lines);

  std::set<std::string> folders;
  for (int i = 0; i < 10; ++i) {
    const auto reply = run.reply("folder" + std::to_string(i));
    ASSERT_TRUE(reply.contains("result")) << reply.dump();
    folders.insert(reply["result"]["path"].get<std::string>());
  }
  EXPECT_EQ(folders.size(), 10u);
  EXPECT_TRUE(folders.count("f") && folders.count("f (10)"));
  EXPECT_EQ(eventsBetween(run, "quiet", "burst-end", "filemanager.treeChanged").size(), 1u);

  ASSERT_TRUE(run.reply("insert").contains("result")) << run.reply("insert").dump();
  ASSERT_TRUE(run.reply("mkdir").contains("result")) << run.reply("mkdir").dump();
  EXPECT_EQ(run.reply("inDrive")["result"]["drive"], 0);
  EXPECT_EQ(run.reply("inDrive")["result"]["entries"].size(), 1u);
  EXPECT_EQ(run.reply("rename")["error"]["data"]["code"], "filemanager.inUse")
      << run.reply("rename").dump();
  EXPECT_TRUE(fs::is_directory(root_ / "games"));
  // The media service wrote the drive's change into the file.
  EXPECT_TRUE(testsupport::fatImageIsSound(root_ / image));
  auto bytes = testsupport::readFileBytes(root_ / image);
  auto detected = logic::filemanager::openDiskFileSystem(bytes, "img", nullptr);
  ASSERT_TRUE(detected.fileSystem);
  ASSERT_EQ(detected.fileSystem->list({}).size(), 1u);
  EXPECT_EQ(detected.fileSystem->list({})[0].name, "DOCS");
  EXPECT_TRUE(testsupport::fatImageIsSound(root_ / "games" / image));
}

}  // namespace
}  // namespace velbra::tests
