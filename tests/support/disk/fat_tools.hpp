#pragma once
// Checks a FAT image file with the real tools: fsck.fat -n must find nothing, and mtools' mdir
// must list exactly the folders and files our own file system lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "logic/filemanager/disk_detection.hpp"
#include "testdata.hpp"

namespace velbra::testsupport {

inline bool haveFatTools() {
  return std::system("command -v fsck.fat >/dev/null 2>&1 && command -v mdir >/dev/null 2>&1") == 0;
}

inline std::string runTool(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    status = -1;
    return out;
  }
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  status = pclose(pipe);
  return out;
}

// "::/DOCS/" for folders, "::/DOCS/A.TXT" for files, as `mdir -b -/` prints them.
inline void listFat(contracts::filemanager::DiskFileSystem& fs,
                    const std::vector<std::string>& folder, std::vector<std::string>& out) {
  std::string prefix = "::/";
  for (const auto& name : folder) prefix += name + "/";
  for (const auto& entry : fs.list(folder)) {
    if (entry.directory) {
      out.push_back(prefix + entry.name + "/");
      auto inner = folder;
      inner.push_back(entry.name);
      listFat(fs, inner, out);
    } else {
      out.push_back(prefix + entry.name);
    }
  }
}

inline ::testing::AssertionResult fatImageIsSound(const std::filesystem::path& image) {
  int status = 0;
  const std::string quoted = "'" + image.string() + "'";
  const std::string fsck = runTool("fsck.fat -n " + quoted, status);
  if (status != 0) return ::testing::AssertionFailure() << "fsck.fat -n: " << fsck;
  ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
  const std::string listing = runTool("mdir -i " + quoted + " -b -/ ::", status);
  std::vector<std::string> theirs;
  if (status == 0) {
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) theirs.push_back(line);
    }
  } else if (listing.find("not found") == std::string::npos) {  // an empty disk
    return ::testing::AssertionFailure() << "mdir: " << listing;
  }
  auto bytes = readFileBytes(image);
  auto detected = logic::filemanager::openDiskFileSystem(bytes, "img", nullptr);
  if (!detected.fileSystem) return ::testing::AssertionFailure() << "no file system we know";
  std::vector<std::string> ours;
  listFat(*detected.fileSystem, {}, ours);
  std::sort(theirs.begin(), theirs.end());
  std::sort(ours.begin(), ours.end());
  if (theirs != ours) {
    auto failure = ::testing::AssertionFailure() << "mdir lists";
    for (const auto& t : theirs) failure << " " << t;
    failure << "; we list";
    for (const auto& o : ours) failure << " " << o;
    return failure;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace velbra::testsupport
