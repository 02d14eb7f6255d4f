#pragma once
// What the media-library view reads and drives: the folder tree of the library on the host, the
// one item shown beside it (a folder inside a disk image, or a preview of any other file), the
// two internal clipboards and every operation on host items and image entries. Host paths are
// relative to the library's root, '/'-separated, "" for the root; entry names are names in the
// folder listed inside the shown image. UI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/file_manager_drag.hpp"

namespace velbra::win32::contracts {

enum class FileTreeMode : std::int32_t {
  pending = 0,      // nothing known yet, or the core is (re)starting
  noRoot = 1,       // no library folder chosen
  rootMissing = 2,  // the chosen folder is gone or unreadable
  ready = 3,
  failed = 4,  // opening the root or reading its listing failed; see message
};

struct FileTreeNodeView {
  std::string path;  // unique in the tree
  std::string name;
  bool directory = false;
  std::string kind;  // "folder", "floppy", "cartridge", "audio", "picture" or "unsupported"
  std::uint64_t size = 0;

  bool operator==(const FileTreeNodeView&) const = default;
};

struct FileManagerView {
  FileTreeMode mode = FileTreeMode::pending;
  std::string message;  // failed mode only
  std::string root;     // for display
  // Every loaded folder's nodes, depth-first: a folder's children follow it directly.
  std::vector<FileTreeNodeView> nodes;
};

struct FileEntryView {
  std::string name;
  bool directory = false;
  std::string type;
  std::string size;  // display text; empty for folders
  std::string modified;
  bool locked = false;

  bool operator==(const FileEntryView&) const = default;
};

// The shown item. The view offers changes only when shown, neither failed nor loading, writable
// and without a readOnlyReason.
struct FileListingView {
  bool shown = false;
  std::string kind;                    // the tree kind of the shown item
  std::string image;                   // its host path
  std::string name;                    // its file name
  std::vector<std::string> directory;  // the listed folder inside the image; empty: its root
  bool loading = false;
  bool failed = false;
  std::string message;  // shown instead of entries when failed
  std::string format;
  std::string formatName;
  std::int32_t sectorsPerTrack = 0;  // 0 when the file system does not count Apple sectors
  std::uint64_t capacity = 0;
  std::uint64_t freeSpace = 0;
  std::string summary;  // two lines
  bool subdirectories = false;
  bool writable = false;
  std::string readOnlyReason;
  std::int32_t drive = -1;  // the floppy drive holding the image, or -1
  std::int32_t undoDepth = 0;
  std::vector<FileEntryView> entries;

  bool operator==(const FileListingView&) const = default;
};

struct BlankImageKind {
  std::string id;
  std::string title;

  bool operator==(const BlankImageKind&) const = default;
};

class FileManagerModel {
 public:
  virtual ~FileManagerModel() = default;

  virtual FileManagerView view() = 0;
  virtual FileListingView listing() = 0;
  virtual std::vector<BlankImageKind> blankKinds() = 0;
  virtual bool canPaste() = 0;
  // Names of the cut entries that lie in the listed folder, for dimming.
  virtual std::vector<std::string> cutEntries() = 0;
  virtual void chooseRoot() = 0;
  virtual void expandFolder(const std::string& path) = 0;
  virtual void openImage(const std::string& path) = 0;
  virtual void enterFolder(const std::string& name) = 0;
  virtual void goUp() = 0;
  virtual void renameEntry(const std::string& name, const std::string& newName) = 0;
  virtual void removeEntries(const std::vector<std::string>& names) = 0;
  virtual void moveEntries(const std::vector<std::string>& names,
                           const std::string& folderName) = 0;
  virtual void makeFolder(std::function<void(const std::string&)> done) = 0;
  virtual void undo() = 0;
  virtual void cutEntriesToClipboard(const std::vector<std::string>& names) = 0;
  virtual void copyEntries(const std::vector<std::string>& names) = 0;
  virtual void paste() = 0;
  // `paths` are full paths dropped from outside; folderName empty: the listed folder itself.
  virtual void importPaths(const std::vector<std::string>& paths,
                           const std::string& folderName) = 0;
  // Entries of the listed folder dragged onto a tree item: into a floppy image they are copied
  // (to its root), into a folder ("" the root) they are exported, as a copy and paste there.
  virtual void dropEntriesOn(const std::vector<std::string>& names, const std::string& path) = 0;
  virtual void exportEntries(const std::vector<std::string>& names,
                             std::function<void(std::vector<DiskExportItem>)> done) = 0;
  // Asks for a folder on the host and writes the entries there; the outcome is a notice.
  virtual void exportToFolder(const std::vector<std::string>& names) = 0;
  virtual void createImage(const std::string& directory, const std::string& kind,
                           std::function<void(const std::string&)> done) = 0;
  virtual void loadIntoDrive(const std::string& image, int drive) = 0;
  virtual void revealImage(const std::string& image) = 0;
  virtual void runCartridge(const std::string& file) = 0;
  virtual void loadTape(const std::string& file) = 0;
  virtual void openFile(const std::string& file) = 0;
  virtual void renameItem(const std::string& path, const std::string& name) = 0;
  virtual void removeItems(const std::vector<std::string>& paths) = 0;
  virtual void moveItems(const std::vector<std::string>& paths, const std::string& target) = 0;
  virtual void makeItemFolder(const std::string& directory,
                              std::function<void(const std::string&)> done) = 0;
  virtual void cutItems(const std::vector<std::string>& paths) = 0;
  virtual void copyItems(const std::vector<std::string>& paths) = 0;
  virtual void pasteItems(const std::string& target) = 0;
  // `paths` are full paths dropped from outside onto a tree folder.
  virtual void copyInPaths(const std::vector<std::string>& paths, const std::string& directory) = 0;
  // Files dropped onto an image that cannot take them: why (the image's read-only reason), as a
  // notice that stays after the drop.
  virtual void refuseDrop(const std::string& reason) = 0;
  virtual bool canPasteItems() = 0;
  virtual std::vector<std::string> cutItemPaths() = 0;
  // Returns the unsubscribe function, harmless after the model is gone.
  virtual std::function<void()> subscribe(std::function<void()> changed) = 0;
};

}  // namespace velbra::win32::contracts
