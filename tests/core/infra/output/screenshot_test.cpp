// Screenshots of the runtime's last frame as PNG and RGBA, and their saving by name.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "failure_text.hpp"
#include "frame_fakes.hpp"
#include "infra/output/png_screenshot_service.hpp"
#include "output_failures.hpp"
#include "png_image.hpp"
#include "shared/core_error.hpp"
#include "text_files.hpp"

namespace {

using namespace velbra;
using contracts::output::Screenshot;
using contracts::runtime::FrameImage;
using infra::output::PngScreenshotService;
using test::FrameRuntime;
using test::patternFrame;
using test::rgbOf;
using testsupport::failureOf;
namespace fs = std::filesystem;

const std::string kNoPicture = "output.noPicture 还没有画面：没有开机，或还没有完成过一帧";
using velbra::outputtest::kInvalidName;
const std::string kBadFormat = "core.invalidParams format 只能是 png 或 rgba";

// What incompressible pixels look like to deflate.
FrameImage noiseFrame(std::uint32_t width, std::uint32_t height) {
  FrameImage frame{width, height, {}};
  std::uint32_t state = 0x12345678;
  for (std::uint64_t i = 0; i < std::uint64_t{width} * height; ++i) {
    state = state * 1664525u + 1013904223u;
    frame.pixels.push_back(state);
  }
  return frame;
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The inflated content of the (first) IDAT chunk.
std::vector<std::uint8_t> inflatedIdat(const std::vector<std::uint8_t>& png, std::size_t rawSize) {
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = bigEndian32(&png[at]);
    if (std::string(reinterpret_cast<const char*>(&png[at + 4]), 4) == "IDAT") {
      std::vector<std::uint8_t> raw(rawSize + 1);
      uLongf size = raw.size();
      if (uncompress(raw.data(), &size, &png[at + 8], length) != Z_OK) return {};
      raw.resize(size);
      return raw;
    }
    at += 12 + length;
  }
  return {};
}

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("velbra-screenshot-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    folder_ = root_ / "debug-output";
    service_.attachRuntime(runtime_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::shared_ptr<FrameRuntime> runtime_ = std::make_shared<FrameRuntime>();
  fs::path root_;
  fs::path folder_;
  PngScreenshotService service_{[this] { return folder_; }};
};

TEST_F(ScreenshotTest, PngHoldsTheFrameAsRgbInThreeChunks) {
  for (const FrameImage& frame :
       {patternFrame(256, 240), noiseFrame(256, 240), patternFrame(1, 1), patternFrame(560, 192)}) {
    SCOPED_TRACE(std::to_string(frame.width) + " x " + std::to_string(frame.height));
    runtime_->frame = frame;
    const Screenshot shot = service_.capture("png", std::nullopt);
    EXPECT_EQ(shot.format, "png");
    EXPECT_EQ(shot.width, frame.width);
    EXPECT_EQ(shot.height, frame.height);
    EXPECT_EQ(shot.byteLength, shot.data.size());
    EXPECT_TRUE(shot.file.empty());

    testsupport::DecodedPng png;
    std::string reason;
    ASSERT_TRUE(testsupport::decodePng(shot.data, png, reason)) << reason;
    EXPECT_EQ(png.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(png.width, frame.width);
    EXPECT_EQ(png.height, frame.height);
    EXPECT_EQ(png.colorType, 2);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.interlace, 0);
    EXPECT_TRUE(png.rgb == rgbOf(frame)) << "the decoded pixels differ from the frame";

    // Every row starts with filter type None.
    const std::size_t stride = std::size_t{frame.width} * 3 + 1;
    const std::vector<std::uint8_t> rows = inflatedIdat(shot.data, stride * frame.height);
    ASSERT_EQ(rows.size(), stride * frame.height);
    for (std::uint32_t y = 0; y < frame.height; ++y) ASSERT_EQ(rows[y * stride], 0) << "row " << y;
  }
}

TEST_F(ScreenshotTest, RgbaIsTheFrameBytesUnchanged) {
  runtime_->frame = patternFrame(256, 240);
  const Screenshot shot = service_.capture("rgba", std::nullopt);
  EXPECT_EQ(shot.format, "rgba");
  EXPECT_EQ(shot.byteLength, 245760u);
  ASSERT_EQ(shot.data.size(), 245760u);
  for (std::size_t i = 0; i < runtime_->frame.pixels.size(); ++i) {
    const std::uint32_t p = runtime_->frame.pixels[i];
    for (int c = 0; c < 4; ++c) {
      ASSERT_EQ(shot.data[i * 4 + c], static_cast<std::uint8_t>(p >> (8 * c))) << "pixel " << i;
    }
  }
}

TEST_F(ScreenshotTest, RefusalsComeInOrderBeforeThePictureIsTaken) {
  struct Case {
    std::string format;
    std::optional<std::string> file;
    std::string failure;
  };
  // No frame has been finished yet, so anything that gets as far as the picture is noPicture.
  const std::vector<Case> cases = {
      {"PNG", std::nullopt, kBadFormat},
      {"jpeg", std::string("../x"), kBadFormat},
      {"", std::nullopt, kBadFormat},
      {"png", std::string("../x.png"), kInvalidName},
      {"png", std::string("con.png"), kInvalidName},
      {"rgba", std::string(""), kInvalidName},
      {"png", std::string(101, 'a'), kInvalidName},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] { service_.capture(c.format, c.file); }), c.failure) << c.format;
  }
  EXPECT_EQ(runtime_->captures, 0);
  EXPECT_EQ(failureOf([&] { service_.capture("png", std::string("shot")); }), kNoPicture);
  EXPECT_EQ(failureOf([&] { service_.capture("rgba", std::nullopt); }), kNoPicture);
  EXPECT_EQ(runtime_->captures, 2);
  runtime_->frame = FrameImage{256, 0, {}};
  EXPECT_EQ(failureOf([&] { service_.capture("png", std::nullopt); }), kNoPicture);
  EXPECT_FALSE(fs::exists(root_));

  PngScreenshotService detached([this] { return folder_; });
  EXPECT_EQ(failureOf([&] { detached.capture("png", std::nullopt); }), kNoPicture);
}

TEST(ScreenshotFileName, PngSuffixRules) {
  struct Case {
    const char* name;
    const char* format;
    const char* saved;
  };
  const Case cases[] = {
      {"shot", "png", "shot.png"},         {"shot.png", "png", "shot.png"},
      {"shot.PNG", "png", "shot.PNG"},     {"Shot.pNg", "png", "Shot.pNg"},
      {"shot.txt", "png", "shot.txt.png"}, {"shot.png.bak", "png", "shot.png.bak.png"},
      {"png", "png", "png.png"},           {"shot", "rgba", "shot"},
      {"shot.png", "rgba", "shot.png"},    {"frame.rgba", "rgba", "frame.rgba"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(infra::output::screenshotFileName(c.name, c.format), c.saved)
        << c.name << " " << c.format;
  }
}

TEST_F(ScreenshotTest, ANamedShotIsSavedAndItsDataDropped) {
  runtime_->frame = patternFrame(256, 240);
  const Screenshot png = service_.capture("png", std::string("title screen"));
  EXPECT_EQ(png.file, (folder_ / "title screen.png").string());
  EXPECT_TRUE(png.data.empty());
  ASSERT_TRUE(fs::exists(png.file));
  EXPECT_EQ(fs::file_size(png.file), png.byteLength);
  const std::string saved = testsupport::readText(png.file);
  testsupport::DecodedPng decoded;
  std::string reason;
  ASSERT_TRUE(testsupport::decodePng(std::vector<std::uint8_t>(saved.begin(), saved.end()), decoded,
                                     reason))
      << reason;
  EXPECT_TRUE(decoded.rgb == rgbOf(runtime_->frame));

  const Screenshot raw = service_.capture("rgba", std::string("frame.bin"));
  EXPECT_EQ(raw.file, (folder_ / "frame.bin").string());
  EXPECT_EQ(fs::file_size(raw.file), 245760u);
  EXPECT_EQ(raw.byteLength, 245760u);

  // Saving again replaces the file under the same path.
  runtime_->frame = patternFrame(8, 8);
  const Screenshot again = service_.capture("png", std::string("title screen.PNG"));
  EXPECT_EQ(again.file, (folder_ / "title screen.PNG").string());
  EXPECT_EQ(service_.capture("png", std::string("title screen")).file, png.file);
  EXPECT_EQ(fs::file_size(png.file), again.byteLength);

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame.bin", "title screen.PNG", "title screen.png"}));
}

TEST_F(ScreenshotTest, AFolderBelowARegularFileFailsAndLeavesNothing) {
  runtime_->frame = patternFrame(16, 16);
  testsupport::writeText(root_ / "plain", "keep");
  folder_ = root_ / "plain" / "shots";
  const std::string failure = failureOf([&] { service_.capture("png", std::string("shot")); });
  EXPECT_TRUE(failure.starts_with("output.fileFailed 无法保存截图：")) << failure;
  EXPECT_GT(failure.size(), std::string("output.fileFailed 无法保存截图：").size());
  EXPECT_EQ(testsupport::readText(root_ / "plain"), "keep");
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root_))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"plain"});
}

}  // namespace
