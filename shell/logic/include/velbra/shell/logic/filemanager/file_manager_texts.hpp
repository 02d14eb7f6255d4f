#pragma once
// The media library's small text and path functions: host paths are '/'-separated and relative
// to the library's root ("" is the root itself).

#include <cstdint>
#include <string>
#include <vector>

#include "velbra/shell/contracts/confirmation.hpp"
#include "velbra/shell/contracts/core_reply.hpp"
#include "velbra/shell/contracts/file_manager_model.hpp"

namespace velbra::win32::logic {

// The reply's message, or its error code when the message is empty.
std::string errorText(const contracts::CoreReply& reply);
// After the last '/', the whole path without one; only '/' separates.
std::string fileNameOf(const std::string& path);
// Before the last '/'; empty (the root) without one.
std::string parentOf(const std::string& path);
// `to` for `from` itself, `to` + the rest for a path inside the folder `from`, else unchanged.
std::string rebasePath(const std::string& path, const std::string& from, const std::string& to);
bool isAtOrUnder(const std::string& path, const std::string& base);
// "“name”" for one name, "选中的 N 项" for any other count.
std::string selectionSubject(const std::vector<std::string>& names);
// "把…移动到" + targetText + "？" under the title "移动"; true when the user agreed.
bool confirmMove(contracts::Confirmation& confirmation, const std::vector<std::string>& names,
                 const std::string& targetText);
// "文件夹“name”" for a folder, "目录" for the root.
std::string moveTargetText(const std::string& target);
std::vector<std::string> leafNames(const std::vector<std::string>& paths);
// "%.*f" without trailing zeros or a trailing point.
std::string formatNumber(double value, int decimals);
// "NEWDIR", else "NEWDIR1" … "NEWDIR999", compared with the entries' names upper-cased.
std::string newDirectoryName(const std::vector<contracts::FileEntryView>& entries);
// After the last '.', ASCII letters upper-cased; a leading '.' counts.
std::string upperExtension(const std::string& name);
// After the last '.', unless that '.' is the first character.
std::string extensionOf(const std::string& name);
// Decimal with a ',' between groups of three, "≈" first for an allocated size.
std::string entrySizeText(std::uint64_t size, bool allocated);
// "1.41 MB", "140 KB" or "512 字节".
std::string byteSizeText(std::uint64_t bytes);

}  // namespace velbra::win32::logic
