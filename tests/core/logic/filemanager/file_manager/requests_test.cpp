// The "filemanager." methods over the real service: registration order, schema refusals before
// the service, and the written results.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "file_manager_fixture.hpp"
#include "platform/request_router.hpp"
#include "requests/filemanager/file_manager_requests.hpp"

namespace velbra::testsupport {
namespace {

using nlohmann::json;

class FileManagerRequests : public FileManagerFixture {
 protected:
  void SetUp() override {
    FileManagerFixture::SetUp();
    start();
    // The router takes a shared pointer; the fixture keeps owning the manager.
    requests::filemanager::addFileManagerRequests(
        router_, std::shared_ptr<contracts::filemanager::FileManagerService>(
                     manager_.get(), [](contracts::filemanager::FileManagerService*) {}));
  }
  json call(const std::string& method, const json& params = json::object()) {
    return router_.dispatch(method, params, platform::CancellationToken());
  }
  platform::RequestRouter router_;
};

TEST_F(FileManagerRequests, TwentyMethods) {
  EXPECT_EQ(router_.methods().size(), 20u);
  EXPECT_TRUE(raisesCoreError(
      [&] {
        call("filemanager.blankKinds", {{"x", 1}});
      },
      "core.invalidParams", "params.x 是不认识的字段"));
  EXPECT_FALSE(call("filemanager.blankKinds")["kinds"].empty());
  EXPECT_EQ(call("filemanager.setRoot", {{"path", nullptr}}), (json{{"available", false}}));
  EXPECT_EQ(call("filemanager.tree", {{"directory", ""}})["root"], nullptr);
  EXPECT_EQ(call("filemanager.setRoot", {{"path", root()}}), (json{{"available", true}}));
}

TEST_F(FileManagerRequests, ResultsAndRefusals) {
  const auto image =
      call("filemanager.createImage", {{"directory", ""}, {"kind", "fat1440"}})["path"];
  EXPECT_EQ(call("filemanager.makeDirectory",
                 {{"image", image}, {"directory", json::array()}, {"name", "DOCS"}}),
            json::object());
  EXPECT_EQ(call("filemanager.remove", {{"image", image}, {"entries", {{"DOCS"}}}}),
            json::object());
  const auto listed = call("filemanager.list", {{"image", image}, {"directory", json::array()}});
  EXPECT_EQ(listed["undoDepth"], 2);
  EXPECT_EQ(listed["drive"], nullptr);
  EXPECT_EQ(listed["readOnlyReason"], nullptr);
  EXPECT_EQ(listed["fileSystem"]["sectorsPerTrack"], nullptr);
  EXPECT_EQ(call("filemanager.undo", {{"image", image}}), (json{{"description", "删除 DOCS"}}));
  json tooDeep = json::array();
  for (int i = 0; i < 65; ++i) tooDeep.push_back("A");
  EXPECT_TRUE(raisesCoreError(
      [&] {
        call("filemanager.list", {{"image", image}, {"directory", tooDeep}});
      },
      "core.invalidParams"));
  EXPECT_TRUE(raisesCoreError(
      [&] {
        call("filemanager.list", {{"image", "a/../b.dsk"}, {"directory", json::array()}});
      },
      "filemanager.invalidPath", "路径不合格：a/../b.dsk"));
}

}  // namespace
}  // namespace velbra::testsupport
