#pragma once
// The media library service over one root folder. Image contents are never edited on disk:
// an image is loaded whole (from the floppy drive that holds it, or from its file), a file
// system changes an in-memory copy, and only the changed byte ranges are written back, through
// the drive or into the file, and kept for undo.
//
// Where the parts live: file_manager.cpp the image contents and undo,
// file_manager_library.cpp the operations on the root folder's items,
// file_manager_changes.cpp the watcher, the rescan thread and the events.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "contracts/filemanager/disk_file_system.hpp"
#include "contracts/filemanager/file_manager_service.hpp"
#include "contracts/filemanager/file_manager_storage.hpp"
#include "contracts/filemanager/floppy_bitstream_codec.hpp"
#include "contracts/hardware/floppy_drive.hpp"
#include "contracts/runtime/runtime_service.hpp"
#include "platform/error_log.hpp"
#include "platform/events.hpp"
#include "platform/file_watch.hpp"

namespace velbra::logic::filemanager {

namespace records = contracts::filemanager;

// One changed byte range of an image, both versions.
struct Change {
  std::int64_t offset = 0;
  std::vector<std::uint8_t> before;
  std::vector<std::uint8_t> after;
};

struct UndoRecord {
  std::string description;
  std::vector<Change> changes;  // ascending offsets
  std::uint64_t cost = 0;       // bytes of every before and after
};

// [begin, end) ranges that differ; a run of 16 equal bytes ends a range.
std::vector<std::pair<std::size_t, std::size_t>> changedRanges(
    const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after);
// A-Z and 0-9 of the upper-cased name, at most 8, never empty nor starting with a digit.
std::string folderNameFallback(const std::string& name);

class FileManager final : public records::FileManagerService {
 public:
  static constexpr std::size_t kUndoRecords = 100;
  static constexpr std::uint64_t kUndoCost = 32ull << 20;

  FileManager(std::shared_ptr<records::FileManagerStorage> storage,
              std::shared_ptr<platform::FileWatchFactory> watchFactory,
              std::shared_ptr<contracts::runtime::RuntimeService> runtime,
              std::vector<std::shared_ptr<contracts::hardware::FloppyDrive>> drives,
              std::shared_ptr<const records::FloppyBitstreamCodec> codec,
              std::shared_ptr<platform::EventSink> events,
              std::shared_ptr<platform::ErrorLog> errorLog);
  ~FileManager() override;
  FileManager(const FileManager&) = delete;
  FileManager& operator=(const FileManager&) = delete;

  records::FilemanagerSetRootResult setRoot(const records::FilemanagerSetRootParams& p) override;
  records::FilemanagerTreeResult tree(const records::FilemanagerTreeParams& p) override;
  records::FilemanagerListResult list(const records::FilemanagerListParams& p) override;
  records::FilemanagerRenameResult rename(const records::FilemanagerRenameParams& p) override;
  records::FilemanagerRemoveResult remove(const records::FilemanagerRemoveParams& p) override;
  records::FilemanagerMoveResult move(const records::FilemanagerMoveParams& p) override;
  records::FilemanagerCopyResult copy(const records::FilemanagerCopyParams& p) override;
  records::FilemanagerMakeDirectoryResult makeDirectory(
      const records::FilemanagerMakeDirectoryParams& p) override;
  records::FilemanagerUndoResult undo(const records::FilemanagerUndoParams& p) override;
  records::FilemanagerReadEntriesResult readEntries(
      const records::FilemanagerReadEntriesParams& p) override;
  records::FilemanagerImportFilesResult importFiles(
      const records::FilemanagerImportFilesParams& p) override;
  records::FilemanagerCreateImageResult createImage(
      const records::FilemanagerCreateImageParams& p) override;
  records::FilemanagerCreateImageResult renameItem(
      const records::FilemanagerRenameItemParams& p) override;
  records::FilemanagerRemoveResult removeItems(
      const records::FilemanagerRemoveItemsParams& p) override;
  records::FilemanagerMoveItemsResult moveItems(
      const records::FilemanagerMoveItemsParams& p) override;
  records::FilemanagerMoveItemsResult copyItems(
      const records::FilemanagerMoveItemsParams& p) override;
  records::FilemanagerImportFilesResult copyInFiles(
      const records::FilemanagerCopyInFilesParams& p) override;
  records::FilemanagerCreateImageResult makeFolder(
      const records::FilemanagerMakeFolderParams& p) override;
  records::FilemanagerBlankKindsResult blankKinds() override;
  records::FilemanagerCreateImageResult imagePath(const records::FilemanagerUndoParams& p) override;

  // Marks a rescan as due; the rescan thread runs it 150 ms after the first request.
  void requestRescan();
  // The wait before a rescan (150 ms unless set); a new one holds for a wait under way too,
  // counted from its start. Tests hold a rescan back with a long one.
  void setRescanDelay(std::chrono::milliseconds delay);
  // Stops watching and ends the rescan thread; not from the rescan thread itself.
  void shutdown();

 private:
  struct Source {
    std::vector<std::uint8_t> bytes;
    std::int64_t drive = -1;
    bool writeProtected = false;
    bool takenOut = false;
    std::uint64_t diskIdentity = 0;  // of the drive's disk when loaded from a drive
    // The file's size and time when loaded from the file: the write-back refuses when they moved.
    std::optional<records::StorageEntry> stamp;
  };
  class ImageEdit;
  using Operation = std::function<void(ImageEdit&)>;
  struct PendingEvent {
    bool tree = false;
    std::string image;
  };

  std::string requireRoot();
  Source loadSource(const std::string& root, const std::string& image);
  std::unique_ptr<records::DiskFileSystem> openFileSystem(std::vector<std::uint8_t>& bytes,
                                                          const std::string& image) const;
  void modifyImage(const std::string& image, const std::string& description,
                   const Operation& operation);
  void writeChanges(const std::string& root, const std::string& image, const Source& source,
                    const std::vector<Change>& changes, bool useBefore);
  void requireNotInDrive(const std::string& root, const std::string& path);
  void forgetUndo(const std::string& path);

  // Events wait in the outbox until the operation lock is released, so a listener may call
  // back into the service; they leave in the order they were decided.
  void queueImageChanged(const std::string& image);
  void queueTreeChanged();
  void publishQueued() noexcept;
  void reportError(const std::string& code, const std::string& message, const std::string& image);
  void rescanLoop();
  void rescan(const std::string& root);

  std::shared_ptr<records::FileManagerStorage> storage_;
  std::shared_ptr<platform::FileWatchFactory> watchFactory_;
  std::shared_ptr<contracts::runtime::RuntimeService> runtime_;
  std::vector<std::shared_ptr<contracts::hardware::FloppyDrive>> drives_;
  std::shared_ptr<const records::FloppyBitstreamCodec> codec_;
  std::shared_ptr<platform::EventSink> events_;
  std::shared_ptr<platform::ErrorLog> errorLog_;

  std::mutex operationMutex_;  // held for the whole of every changing operation
  std::mutex stateMutex_;      // root, watcher, watched images and undo histories
  std::string root_;
  std::map<std::string, std::pair<std::uint64_t, std::int64_t>> watchedImages_;
  std::map<std::string, std::vector<UndoRecord>> undoHistory_;
  std::unique_ptr<platform::FileWatcher> watcher_;

  std::mutex outboxMutex_;
  std::deque<PendingEvent> outbox_;
  bool draining_ = false;

  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool rescanPending_ = false;
  bool stopping_ = false;
  std::chrono::milliseconds rescanDelay_{150};
  std::thread rescanThread_;
};

}  // namespace velbra::logic::filemanager
