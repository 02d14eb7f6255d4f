#pragma once
// Replacing a file whole: the bytes go to NAME.tmp, which is flushed to disk and renamed over the
// file; then the folder is flushed. A failed step removes the temporary file.

#include <filesystem>
#include <string_view>

namespace velbra::win32::platform {

// 0 on success, else the errno of the failed step; renameFailed (when given) tells a failed
// rename from a failed write of the temporary file.
int replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                          bool* renameFailed = nullptr);

}  // namespace velbra::win32::platform
