#pragma once
// Settings, state and list files are read whole, through here, and only when they are regular
// files of a sane size: opened for reading, a FIFO blocks the start for ever and a link to
// /dev/zero reads until memory runs out.

#include <cstdint>
#include <filesystem>
#include <string>

namespace velbra::platform {

// Far beyond any settings or state file the program writes.
inline constexpr std::uintmax_t kMaxDocumentBytes = 4u * 1024u * 1024u;

enum class DocumentStatus {
  ok,
  missing,     // nothing at the path (or a parent that is not a folder)
  notRegular,  // a folder, FIFO, device or socket
  tooLarge,    // more than the cap
  failed,      // could not be opened or read; `error` holds the errno
};

struct DocumentText {
  DocumentStatus status = DocumentStatus::missing;
  std::string text;
  int error = 0;
};

// Opens without blocking and without following the file into a device; never throws on
// anything the file system does.
DocumentText readDocumentFile(const std::filesystem::path& path,
                              std::uintmax_t maxBytes = kMaxDocumentBytes);

// A short reason for the error log: why the file was not read.
std::string documentProblem(const DocumentText& read);

}  // namespace velbra::platform
