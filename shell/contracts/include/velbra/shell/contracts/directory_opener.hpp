#pragma once
// Handing folders and files to the desktop's file browser and programs. Every operation returns
// an empty text on success, otherwise a complete Chinese sentence; the caller puts its own prefix
// in front and answers with its own code.

#include <string>

namespace velbra::win32::contracts {

// One fixed folder (the logs, the ROMs), created when missing and opened in the file browser.
class OpenableDirectory {
 public:
  virtual ~OpenableDirectory() = default;

  virtual std::string open() = 0;
};

class DirectoryOpener {
 public:
  virtual ~DirectoryOpener() = default;

  virtual std::string openDirectory(const std::string& folder) = 0;
  virtual std::string revealFile(const std::string& file) = 0;
  virtual std::string openFile(const std::string& file) = 0;
};

}  // namespace velbra::win32::contracts
