#pragma once
// Moving the whole user-data folder between the folder beside the program and the profile
// folder. It runs in a second instance of the program after the first has ended: the data is
// copied into a staging folder beside the target ("<target>.tmp"), the copy's file names and
// sizes are checked against the source, and only then are folders swapped by renames in their
// own parent folders, so a failure at any step leaves the data whole where it was.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

namespace velbra::win32::infra {

struct UserDataMoveResult {
  bool ok = false;
  std::string message;  // empty when ok, else the user's reason
};

// The file-system steps that change something, one call each (tests make any of them fail).
class MoveFileSystem {
 public:
  virtual ~MoveFileSystem() = default;
  virtual std::error_code createDirectories(const std::filesystem::path& path);
  // Overwrites an existing file; a link is copied as the file it leads to.
  virtual std::error_code copyFile(const std::filesystem::path& from,
                                   const std::filesystem::path& to);
  // rename(2); across file systems a copy of the tree followed by its removal.
  virtual std::error_code rename(const std::filesystem::path& from,
                                 const std::filesystem::path& to);
  // Errors are ignored.
  virtual void removeTree(const std::filesystem::path& path);
};

// exeDir: the program's folder; profileDir: the profile place. toProfile moves
// exeDir/"velbra-data" to profileDir, else profileDir to exeDir/"velbra-data".
UserDataMoveResult moveUserDataDirectory(const std::filesystem::path& exeDir,
                                         const std::filesystem::path& profileDir, bool toProfile);
UserDataMoveResult moveUserDataDirectory(const std::filesystem::path& exeDir,
                                         const std::filesystem::path& profileDir, bool toProfile,
                                         MoveFileSystem& files);

// The running instance's lock file and run-time folder at the top of the data: never copied or
// compared ("lockfile" and "run", exactly: the file system tells case apart).
bool isInstanceEntry(const std::filesystem::path& relative);
// The lexical relative path of `path` below `base`; empty when there is none.
std::filesystem::path relativeToBase(const std::filesystem::path& path,
                                     const std::filesystem::path& base);

// Copies the tree (a missing source copies nothing into the created target); false with the
// first error.
bool copyUserDataTree(const std::filesystem::path& source, const std::filesystem::path& target,
                      std::error_code& error, MoveFileSystem& files);
// Relative path -> size of every regular file (links followed), optionally without the instance
// entries; false with the first error.
bool listUserDataFiles(const std::filesystem::path& dir, bool skipInstanceEntries,
                       std::map<std::string, std::uint64_t>& listing, std::error_code& error);
// The same names with the same sizes on both sides (contents are not compared).
bool verifyUserDataCopy(const std::filesystem::path& source, const std::filesystem::path& copy);

}  // namespace velbra::win32::infra
