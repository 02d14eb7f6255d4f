// The "output." methods over the output service, the silent sound output and the screenshot
// service with a runtime that serves frames.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "frame_fakes.hpp"
#include "infra/output/png_screenshot_service.hpp"
#include "logic/output/local_output_service.hpp"
#include "platform/request_router.hpp"
#include "platform/sound/null_audio_output.hpp"
#include "png_image.hpp"
#include "requests/output/output_requests.hpp"
#include "shared/core_error.hpp"

namespace {

using namespace velbra;
using nlohmann::json;
namespace fs = std::filesystem;

class OutputRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("velbra-output-requests-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    screenshots_->attachRuntime(runtime_);
    requests::output::addOutputRequests(router_, output_, screenshots_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  json call(const std::string& method, const json& params) {
    return router_.dispatch(method, params, platform::CancellationToken());
  }
  // "code message" of the failure, "" when the call succeeded.
  std::string failure(const std::string& method, const json& params) {
    try {
      call(method, params);
    } catch (const shared::CoreError& error) {
      return error.code() + " " + error.what();
    }
    return "";
  }

  fs::path folder_;
  std::shared_ptr<platform::NullAudioOutput> audio_ =
      std::make_shared<platform::NullAudioOutput>(48000);
  std::shared_ptr<logic::output::LocalOutputService> output_ =
      std::make_shared<logic::output::LocalOutputService>(audio_, nullptr);
  std::shared_ptr<test::FrameRuntime> runtime_ = std::make_shared<test::FrameRuntime>();
  std::shared_ptr<infra::output::PngScreenshotService> screenshots_ =
      std::make_shared<infra::output::PngScreenshotService>([this] { return folder_; });
  platform::RequestRouter router_;
};

TEST_F(OutputRequestsTest, VolumeAndAudioMode) {
  EXPECT_EQ(call("output.setVolume", json::object()), json({{"volume", 100}, {"muted", false}}));
  EXPECT_EQ(call("output.setVolume", {{"volume", 30}, {"muted", true}}),
            json({{"volume", 30}, {"muted", true}}));
  EXPECT_EQ(audio_->volume(), 30u);
  EXPECT_TRUE(audio_->muted());
  EXPECT_EQ(call("output.setVolume", {{"volume", nullptr}}),
            json({{"volume", 30}, {"muted", true}}));
  EXPECT_EQ(failure("output.setVolume", {{"volume", 101}}),
            "core.invalidParams params.volume 不能大于 100");
  EXPECT_EQ(failure("output.setVolume", {{"muted", false}, {"x", 1}}),
            "core.invalidParams params.x 是不认识的字段");
  EXPECT_EQ(call("output.setVolume", json::object()), json({{"volume", 30}, {"muted", true}}));

  EXPECT_EQ(call("output.setAudioMode", {{"mode", "fast"}}), json({{"mode", "fast"}}));
  EXPECT_TRUE(audio_->suspended());
  EXPECT_EQ(failure("output.setAudioMode", {{"mode", "Real"}}),
            "core.invalidParams params.mode 的取值不在允许的范围内");
  EXPECT_TRUE(audio_->suspended());
  EXPECT_EQ(call("output.setAudioMode", {{"mode", "real"}}), json({{"mode", "real"}}));
  EXPECT_FALSE(audio_->suspended());
}

TEST_F(OutputRequestsTest, AScreenshotWithoutAFileCarriesItsBytes) {
  runtime_->frame = test::patternFrame(256, 240);
  const json png = call("output.screenshot", json::object());
  EXPECT_EQ(png["format"], "png");
  EXPECT_EQ(png["width"], 256);
  EXPECT_EQ(png["height"], 240);
  EXPECT_FALSE(png.contains("file"));
  ASSERT_TRUE(png["data"].is_binary());
  const std::vector<std::uint8_t>& bytes = png["data"].get_binary();
  EXPECT_EQ(png["byteLength"], bytes.size());
  testsupport::DecodedPng decoded;
  std::string reason;
  ASSERT_TRUE(testsupport::decodePng(bytes, decoded, reason)) << reason;
  EXPECT_TRUE(decoded.rgb == test::rgbOf(runtime_->frame));

  const json rgba = call("output.screenshot", {{"format", "rgba"}, {"file", nullptr}});
  EXPECT_EQ(rgba["format"], "rgba");
  EXPECT_EQ(rgba["byteLength"], 245760);
  EXPECT_EQ(rgba["data"].get_binary().size(), 245760u);
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(OutputRequestsTest, AScreenshotToAFileAnswersItsPath) {
  runtime_->frame = test::patternFrame(16, 8);
  const json saved = call("output.screenshot", {{"file", "shot"}});
  EXPECT_EQ(saved["file"], (folder_ / "shot.png").string());
  EXPECT_FALSE(saved.contains("data"));
  EXPECT_EQ(saved["byteLength"], fs::file_size(folder_ / "shot.png"));
  const json raw = call("output.screenshot", {{"format", "rgba"}, {"file", "shot.raw"}});
  EXPECT_EQ(raw["file"], (folder_ / "shot.raw").string());
  EXPECT_EQ(fs::file_size(folder_ / "shot.raw"), 16u * 8u * 4u);
}

TEST_F(OutputRequestsTest, ScreenshotRefusals) {
  EXPECT_EQ(failure("output.screenshot", json::object()),
            "output.noPicture 还没有画面：没有开机，或还没有完成过一帧");
  EXPECT_EQ(
      failure("output.screenshot", {{"file", "../x.png"}}),
      "output.invalidFileName "
      "文件名只能含字母、数字、点、下划线、短横线与空格，不能含目录，不能以点或空格开头与结尾");
  EXPECT_EQ(failure("output.screenshot", {{"format", "PNG"}}),
            "core.invalidParams params.format 的取值不在允许的范围内");
  EXPECT_EQ(failure("output.screenshot", {{"file", ""}}),
            "core.invalidParams params.file 至少 1 个字符");
  // Only the one frame request that got past the checks reached the runtime.
  EXPECT_EQ(runtime_->captures, 1);
}

}  // namespace
