#pragma once
// The debug output folder as the preference "debug.outputDirectory" names it, read again on
// every call so that a changed preference takes effect at the next screenshot or debug file.

#include <filesystem>
#include <memory>

#include "contracts/preferences/preference_service.hpp"
#include "infra/output/output_files.hpp"

namespace velbra::infra::output {

// The preference's text as a path when it is non-empty text, otherwise "debug-output" in the
// user-data folder (also without a preference service). A preference that is not declared fails
// the save that asks for it.
OutputDirectoryProvider debugOutputDirectory(
    std::shared_ptr<contracts::preferences::PreferenceService> preferences,
    std::filesystem::path userDataPath);

}  // namespace velbra::infra::output
