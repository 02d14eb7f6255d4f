#include "infra/output/png_screenshot_service.hpp"

#include <utility>

#include "infra/host/png/png_encoder.hpp"
#include "shared/core_error.hpp"

namespace velbra::infra::output {

using contracts::output::Screenshot;

namespace {

constexpr std::string_view kScreenshotFailure = "无法保存截图：";

bool endsWithPngIgnoringCase(const std::string& name) {
  if (name.size() < 4) return false;
  const std::string_view tail = std::string_view(name).substr(name.size() - 4);
  const char lower[] = {'.', 'p', 'n', 'g'};
  for (std::size_t i = 0; i < 4; ++i) {
    const char c =
        tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// Pixels are 0xAABBGGRR words; the bytes go out as R, G, B (, A) whatever the host's byte order.
std::vector<std::uint8_t> rgbBytes(const std::vector<std::uint32_t>& pixels) {
  std::vector<std::uint8_t> rgb(pixels.size() * 3);
  std::uint8_t* out = rgb.data();
  for (const std::uint32_t p : pixels) {
    *out++ = static_cast<std::uint8_t>(p);
    *out++ = static_cast<std::uint8_t>(p >> 8);
    *out++ = static_cast<std::uint8_t>(p >> 16);
  }
  return rgb;
}

std::vector<std::uint8_t> rgbaBytes(const std::vector<std::uint32_t>& pixels) {
  std::vector<std::uint8_t> rgba(pixels.size() * 4);
  std::uint8_t* out = rgba.data();
  for (const std::uint32_t p : pixels) {
    *out++ = static_cast<std::uint8_t>(p);
    *out++ = static_cast<std::uint8_t>(p >> 8);
    *out++ = static_cast<std::uint8_t>(p >> 16);
    *out++ = static_cast<std::uint8_t>(p >> 24);
  }
  return rgba;
}

}  // namespace

std::string screenshotFileName(const std::string& name, const std::string& format) {
  if (format != "png" || endsWithPngIgnoringCase(name)) return name;
  return name + ".png";
}

PngScreenshotService::PngScreenshotService(OutputDirectoryProvider provider)
    : folder_(std::move(provider)) {}

void PngScreenshotService::attachRuntime(
    std::shared_ptr<contracts::runtime::RuntimeService> runtime) {
  runtime_ = std::move(runtime);
}

Screenshot PngScreenshotService::capture(const std::string& format,
                                         const std::optional<std::string>& file) {
  if (format != "png" && format != "rgba") throw shared::SchemaError("format 只能是 png 或 rgba");
  // The name is checked as given, before the picture is asked for.
  std::string saveAs;
  if (file) {
    checkFileName(*file);
    saveAs = screenshotFileName(*file, format);
  }

  contracts::runtime::FrameImage frame;
  if (runtime_) frame = runtime_->captureFrame();
  // A frame whose pixels do not cover its size counts as no picture rather than a short image.
  const std::uint64_t pixelCount = static_cast<std::uint64_t>(frame.width) * frame.height;
  if (pixelCount == 0 || frame.pixels.size() != pixelCount) {
    throw shared::CoreError("output.noPicture", "还没有画面：没有开机，或还没有完成过一帧");
  }

  Screenshot shot;
  shot.format = format;
  shot.width = frame.width;
  shot.height = frame.height;
  if (format == "png") {
    auto encoded = png::encodeRgbPng(rgbBytes(frame.pixels), frame.width, frame.height);
    if (!encoded) throw shared::CoreError("output.fileFailed", "无法编码 PNG");
    shot.data = std::move(*encoded);
  } else {
    shot.data = rgbaBytes(frame.pixels);
  }
  shot.byteLength = shot.data.size();
  if (file) {
    shot.file = folder_.save(saveAs, shot.data, kScreenshotFailure);
    shot.data.clear();
    shot.data.shrink_to_fit();
  }
  return shot;
}

}  // namespace velbra::infra::output
