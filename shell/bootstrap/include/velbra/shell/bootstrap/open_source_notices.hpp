#pragma once
// The fixed table of every outside work the program ships or is built with, in case-insensitive
// order of name. The same rows, each with its full licence text, form THIRD_PARTY_NOTICES.txt in
// the resource archive; both are generated at build time from resources/notices/notices.json
// (scripts/gen-notices.py).

#include <vector>

#include "velbra/shell/contracts/open_source_notice.hpp"

namespace velbra::win32::bootstrap {

// Built on first use and read-only afterwards: safe to read from any thread.
const std::vector<contracts::OpenSourceNotice>& openSourceNotices();

}  // namespace velbra::win32::bootstrap
