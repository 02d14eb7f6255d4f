#include "infra/output/output_directory.hpp"

#include <string>
#include <utility>
#include <variant>

#include "platform/utf8_path.hpp"

namespace velbra::infra::output {

OutputDirectoryProvider debugOutputDirectory(
    std::shared_ptr<contracts::preferences::PreferenceService> preferences,
    std::filesystem::path userDataPath) {
  return [preferences = std::move(preferences), userDataPath = std::move(userDataPath)] {
    if (preferences) {
      const auto value = preferences->get("debug.outputDirectory");
      const auto* text = std::get_if<std::string>(&value);
      if (text != nullptr && !text->empty()) return platform::pathFromUtf8(*text);
    }
    return userDataPath / "debug-output";
  };
}

}  // namespace velbra::infra::output
