#pragma once
// Screenshots of the runtime's last finished frame: a PNG of its RGB pixels or its RGBA bytes,
// saved by name into the debug output folder when a file name is given. A screenshot is there
// while paused and after power-off, and not before a first frame has been finished.

#include <memory>
#include <optional>
#include <string>

#include "contracts/output/screenshot_service.hpp"
#include "contracts/runtime/runtime_service.hpp"
#include "infra/output/output_files.hpp"

namespace velbra::infra::output {

class PngScreenshotService final : public contracts::output::ScreenshotService {
 public:
  explicit PngScreenshotService(OutputDirectoryProvider provider);

  // Once, after start: the output module is registered before the runtime exists.
  void attachRuntime(std::shared_ptr<contracts::runtime::RuntimeService> runtime);

  contracts::output::Screenshot capture(const std::string& format,
                                        const std::optional<std::string>& file) override;

 private:
  std::shared_ptr<contracts::runtime::RuntimeService> runtime_;
  OutputFolder folder_;
};

// The saved name of a screenshot: "png" adds ".png" unless the name ends in it in any case;
// "rgba" keeps the name.
std::string screenshotFileName(const std::string& name, const std::string& format);

}  // namespace velbra::infra::output
