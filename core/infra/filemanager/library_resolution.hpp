#pragma once
// Library paths resolved against the host file system: containment (links followed, so a link
// under the root that leads outside counts as outside), folders, images and items, and the
// helpers the host file operations share.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "contracts/filemanager/file_manager_storage.hpp"

namespace velbra::infra::filemanager {

namespace fs = std::filesystem;

// A name as the library shows it: the name itself when it is UTF-8. A host name that is not
// (a file copied from an old system in another code page) is shown escaped, every byte kept:
// each byte outside a UTF-8 sequence as "\xNN" and each backslash as "\\". That text names
// no file; operations on it are refused (refuseUndecodable).
std::string shownName(const fs::path& name);
// The name of an item the library is to act on; one that is not UTF-8 is refused
// (filemanager.invalidPath).
std::string usableName(const fs::path& path);
// When the first element of the relative path that names nothing is the shown form of a name
// in its folder that is not UTF-8, raises filemanager.invalidPath; otherwise returns, and the
// caller reports what it does for a missing item.
void refuseUndecodable(const std::string& root, const std::string& relative);
// checkRelativePath, except that the shown form of a name that is not UTF-8 (whose backslashes
// no library path may hold) is refused with that reason rather than as a malformed path.
void checkLibraryPath(const std::string& root, const std::string& path);

// Both paths in their weakly canonical form; false when either cannot be formed.
bool isWithin(const fs::path& ancestor, const fs::path& path, bool inclusive);
// The empty folder is the root itself, unchecked.
fs::path resolveFolder(const std::string& root, const std::string& folder);
fs::path resolveImage(const std::string& root, const std::string& image);
// Examined without following links: links and special files are refused.
fs::path resolveItem(const std::string& root, const std::string& path, bool& directory);

// Candidate n of a copy's name: 0 the name itself, 1 "stem - 副本.ext", n "stem - 副本 (n).ext".
std::string copyCandidate(std::string_view name, bool isFile, int n);
// The first candidate from 1 that names nothing in the folder.
std::string freeCopyName(const fs::path& targetFolder, const std::string& name, bool isFile);
// Copies a file or a folder tree (links skipped) into the folder without overwriting anything;
// returns the name the copy got.
std::string copyEntry(const fs::path& item, bool isFolder, const fs::path& targetFolder);

struct DroppedCounters {
  std::uint64_t items = 0;
  std::uint64_t bytes = 0;
};
contracts::filemanager::DroppedItem readDroppedItem(const fs::path& path, int depth,
                                                    DroppedCounters& counters);

// A file, or a folder tree with links skipped, copied to a new name that must not exist yet:
// 0, EEXIST when it does, another errno on failure (what a folder copy wrote stays).
int copyItemTo(const fs::path& item, bool isFolder, const fs::path& target);
// rename(2) that never replaces an existing target; 0 or the errno (EEXIST when taken).
int renameNoReplace(const fs::path& from, const fs::path& to);
// A trailing separator dropped, so the last element is the item's name.
fs::path withoutTrailingSeparator(const fs::path& path);
// Whether anything (a dangling link included) is at the path. A failed query counts as
// nothing; the exclusive creation that follows catches what it missed.
bool occupied(const fs::path& path);

}  // namespace velbra::infra::filemanager
