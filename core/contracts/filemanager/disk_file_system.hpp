#pragma once
// The interface every file system inside a disk image implements, and the records that cross it.
// Places inside an image are sequences of names from the root; the empty sequence is the root.
// Failures are shared::CoreError with a "filemanager.*" code (see file_system_errors.hpp).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velbra::contracts::filemanager {

using FolderPath = std::vector<std::string>;
using EntryPath = std::vector<std::string>;

struct FileSystemInfo {
  std::string format;      // "appledos33", "prodos", "cpm", ...
  std::string formatName;  // shown to the user; also starts several error messages
  bool writable = false;
  bool subdirectories = false;
  std::int32_t sectorsPerTrack = 0;  // 0 for file systems not counted in Apple sectors
};

struct EntryInfo {
  std::string name;
  bool directory = false;
  std::string type;
  std::uint64_t size = 0;
  bool sizeIsAllocated = false;  // size counts whole sectors, not the exact length
  std::string modified;          // "YYYY-MM-DD HH:MM", or empty
  bool locked = false;

  bool operator==(const EntryInfo&) const = default;
};

struct DiskSpace {
  std::uint64_t capacity = 0;
  std::uint64_t free = 0;

  bool operator==(const DiskSpace&) const = default;
};

struct FileContent {
  std::string name;  // the name suggested for the file on the host
  std::vector<std::uint8_t> bytes;
};

// A file with the type and load address that the Apple file systems keep for it, and its bare
// data: DOS 3.3 keeps them in a header at the start of the data, ProDOS in the entry. Copies
// between images go through this form, so neither place is lost on the way. Types are ProDOS's
// numbers (0x04 text, 0x06 binary, 0xFA Integer BASIC, 0xFC Applesoft, ...).
struct TypedFile {
  std::string name;  // the entry's own name, no extension added
  std::uint8_t fileType = 0;
  std::uint16_t auxType = 0;
  std::vector<std::uint8_t> data;
};

struct DateTime {
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class DiskFileSystem {
 public:
  virtual ~DiskFileSystem() = default;

  virtual const FileSystemInfo& info() const = 0;
  virtual DiskSpace space() = 0;
  virtual std::vector<EntryInfo> list(const FolderPath& folder) = 0;
  virtual void rename(const EntryPath& entry, const std::string& newName) = 0;
  virtual void remove(const EntryPath& entry) = 0;
  virtual void move(const EntryPath& entry, const FolderPath& target) = 0;
  virtual void createFolder(const FolderPath& parent, const std::string& name) = 0;
  virtual FileContent readFile(const EntryPath& entry) = 0;
  // Stores a new file under a legal form of the host name; returns the name it got.
  virtual std::string writeFile(const FolderPath& folder, const std::string& hostName,
                                std::span<const std::uint8_t> content) = 0;

  // The file in its typed form; nullopt when this file system keeps no type for it.
  virtual std::optional<TypedFile> readTypedFile(const EntryPath&) { return std::nullopt; }
  // Stores a typed file with its type and address in this file system's own places and returns
  // the name it got; nullopt when there is no place for that type here (the caller then stores
  // the plain file).
  virtual std::optional<std::string> writeTypedFile(const FolderPath&, const TypedFile&) {
    return std::nullopt;
  }
};

}  // namespace velbra::contracts::filemanager
