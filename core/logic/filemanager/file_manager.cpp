#include "logic/filemanager/file_manager.hpp"

#include <algorithm>

#include "logic/filemanager/disk_detection.hpp"
#include "logic/filemanager/file_system_errors.hpp"
#include "logic/filemanager/library_paths.hpp"
#include "logic/filemanager/text_helpers.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::filemanager {
namespace {

using records::DiskFileSystem;
using records::DroppedItem;
using records::EntryPath;
using records::FolderPath;
using shared::CoreError;

constexpr std::size_t kMergeDistance = 16;
constexpr std::uint64_t kContentLimit = 64ull << 20;
constexpr int kMaxTreeDepth = 32;

constexpr const char* kTakenOut = "软驱里的盘片被取出，暂时不能修改";
constexpr const char* kWriteProtected = "软驱里的盘片已写保护，不能修改";

// Runs its callable when the scope ends, after the locks declared later are released.
template <typename F>
class AtScopeEnd {
 public:
  explicit AtScopeEnd(F f) : f_(std::move(f)) {}
  ~AtScopeEnd() { f_(); }
  AtScopeEnd(const AtScopeEnd&) = delete;
  AtScopeEnd& operator=(const AtScopeEnd&) = delete;

 private:
  F f_;
};

std::optional<std::string> fileSystemReason(const DiskFileSystem& fs, const std::string& image) {
  if (fs.info().writable) return std::nullopt;
  const std::string extension = extensionOf(image);
  if (extension == "nib" || extension == "woz") {
    return "位流格式（.nib、.woz）的镜像只能查看，不能修改";
  }
  return fs.info().formatName + " 的镜像只能查看，不能修改";
}

std::string describe(const char* verb, const std::vector<EntryPath>& entries, const char* unit) {
  if (entries.size() == 1) return std::string(verb) + " " + entries.front().back();
  return std::string(verb) + " " + std::to_string(entries.size()) + " " + unit;
}

// The entry's record in its parent folder; the name is matched without regard to case.
records::EntryInfo findEntry(DiskFileSystem& fs, const EntryPath& entry) {
  const FolderPath parent(entry.begin(), entry.end() - 1);
  for (auto& info : fs.list(parent)) {
    if (equalsIgnoreCase(info.name, entry.back())) return info;
  }
  raise(errc::kEntryNotFound, "找不到 " + entry.back());
}

void collectExport(DiskFileSystem& fs, const EntryPath& entry,
                   const std::vector<std::string>& prefix, int depth, std::uint64_t& total,
                   std::vector<records::ExportItem>& items) {
  if (depth > kMaxTreeDepth) raise(errc::kCorrupt, "文件夹层数过多，文件系统可能已损坏");
  if (findEntry(fs, entry).directory) {
    auto path = prefix;
    path.push_back(windowsFileName(entry.back()));
    items.push_back({path, true, ""});
    for (const auto& child : fs.list(entry)) {
      auto inner = entry;
      inner.push_back(child.name);
      collectExport(fs, inner, path, depth + 1, total, items);
    }
    return;
  }
  auto content = fs.readFile(entry);
  total += content.bytes.size();
  if (total > kContentLimit) raise(errc::kNoSpace, "导出的内容超过 64 MB");
  auto path = prefix;
  path.push_back(windowsFileName(content.name));
  items.push_back({std::move(path), false, encodeBase64(content.bytes)});
}

DroppedItem collectCopy(DiskFileSystem& fs, const EntryPath& entry, int depth,
                        std::uint64_t& total) {
  if (depth > kMaxTreeDepth) raise(errc::kCorrupt, "文件夹层数过多，文件系统可能已损坏");
  const auto found = findEntry(fs, entry);
  DroppedItem item;
  if (found.directory) {
    item.name = found.name;
    item.directory = true;
    for (const auto& child : fs.list(entry)) {
      auto inner = entry;
      inner.push_back(child.name);
      item.children.push_back(collectCopy(fs, inner, depth + 1, total));
    }
    return item;
  }
  auto content = fs.readFile(entry);
  total += content.bytes.size();
  if (total > kContentLimit) raise(errc::kNoSpace, "复制的内容超过 64 MB");
  item.name = std::move(content.name);
  item.content = std::move(content.bytes);
  item.typed = fs.readTypedFile(entry);
  return item;
}

void importItem(DiskFileSystem& fs, const FolderPath& folder, const DroppedItem& item) {
  if (!item.directory) {
    // A type and address kept beside the data go into the target's own places for them; a
    // target with no place for them gets the file as it would reach the host.
    if (item.typed && fs.writeTypedFile(folder, *item.typed)) return;
    fs.writeFile(folder, item.name, item.content);
    return;
  }
  if (!fs.info().subdirectories) {
    raise(errc::kUnsupported, fs.info().formatName + " 磁盘没有文件夹，不能导入文件夹");
  }
  std::string name = item.name;
  try {
    fs.createFolder(folder, name);
  } catch (const CoreError& e) {
    if (e.code() != errc::kInvalidName) throw;
    name = folderNameFallback(item.name);
    fs.createFolder(folder, name);
  }
  auto inner = folder;
  inner.push_back(name);
  for (const auto& child : item.children) importItem(fs, inner, child);
}

}  // namespace

// The in-memory image an operation changes, with the file system working on it.
class FileManager::ImageEdit {
 public:
  ImageEdit(const FileManager& owner, std::vector<std::uint8_t>& bytes, const std::string& image)
      : owner_(owner), bytes_(bytes), image_(image), fs_(owner.openFileSystem(bytes, image)) {}

  DiskFileSystem& fs() { return *fs_; }
  // An import takes each item whole or not at all: the bytes are kept before it and the file
  // system is reopened on them after a failure (file systems cache what they read).
  void checkpoint() { saved_ = bytes_; }
  void rollback() {
    fs_.reset();
    bytes_ = saved_;
    fs_ = owner_.openFileSystem(bytes_, image_);
  }
  void close() { fs_.reset(); }

 private:
  const FileManager& owner_;
  std::vector<std::uint8_t>& bytes_;
  const std::string& image_;
  std::vector<std::uint8_t> saved_;
  std::unique_ptr<DiskFileSystem> fs_;
};

std::vector<std::pair<std::size_t, std::size_t>> changedRanges(
    const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  const std::size_t size = before.size();
  for (std::size_t i = 0; i < size;) {
    if (before[i] == after[i]) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    std::size_t end = i + 1;
    std::size_t equal = 0;
    std::size_t j = i + 1;
    for (; j < size && equal < kMergeDistance; ++j) {
      if (before[j] == after[j]) {
        ++equal;
      } else {
        equal = 0;
        end = j + 1;
      }
    }
    ranges.emplace_back(start, end);
    i = j;
  }
  return ranges;
}

std::string folderNameFallback(const std::string& name) {
  std::string out;
  for (const char c : toUpperAscii(name)) {
    if (out.size() == 8) break;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  if (out.empty() || (out[0] >= '0' && out[0] <= '9')) out.insert(out.begin(), 'D');
  if (out.size() > 8) out.resize(8);
  return out;
}

FileManager::FileManager(std::shared_ptr<records::FileManagerStorage> storage,
                         std::shared_ptr<platform::FileWatchFactory> watchFactory,
                         std::shared_ptr<contracts::runtime::RuntimeService> runtime,
                         std::vector<std::shared_ptr<contracts::hardware::FloppyDrive>> drives,
                         std::shared_ptr<const records::FloppyBitstreamCodec> codec,
                         std::shared_ptr<platform::EventSink> events,
                         std::shared_ptr<platform::ErrorLog> errorLog)
    : storage_(std::move(storage)),
      watchFactory_(std::move(watchFactory)),
      runtime_(std::move(runtime)),
      drives_(std::move(drives)),
      codec_(std::move(codec)),
      events_(std::move(events)),
      errorLog_(std::move(errorLog)) {
  rescanThread_ = std::thread([this] { rescanLoop(); });
}

FileManager::~FileManager() {
  shutdown();
}

std::string FileManager::requireRoot() {
  std::lock_guard lock(stateMutex_);
  if (root_.empty()) raise(errc::kNoRoot, "还没有设置目录");
  return root_;
}

FileManager::Source FileManager::loadSource(const std::string& root, const std::string& image) {
  const std::string full = storage_->resolve(root, image);
  Source source;
  try {
    runtime_->runOnSimulation([&] {
      for (std::size_t i = 0; i < drives_.size(); ++i) {
        const auto& drive = *drives_[i];
        if ((drive.hasDisk() || drive.isFaultEjected()) && !drive.imageName().empty() &&
            storage_->sameFile(drive.imageName(), full)) {
          source.drive = static_cast<std::int64_t>(i);
          source.bytes = drive.image();
          source.writeProtected = drive.isWriteProtected();
          source.takenOut = drive.isFaultEjected();
          source.diskIdentity = drive.diskIdentity();
          return;
        }
      }
    });
  } catch (const CoreError& e) {
    if (e.code() != "core.unavailable") throw;
    source = Source{};
  }
  if (source.drive < 0) {
    source.stamp = storage_->stampOf(root, image);
    source.bytes = storage_->readImage(root, image);
  }
  return source;
}

std::unique_ptr<DiskFileSystem> FileManager::openFileSystem(std::vector<std::uint8_t>& bytes,
                                                            const std::string& image) const {
  auto detected = openDiskFileSystem(bytes, extensionOf(image), codec_.get());
  if (!detected.fileSystem) {
    raise(errc::kUnknownFormat,
          "无法查看这个镜像的内容：" + detected.formatName +
              (detected.reason.empty() ? std::string() : "（" + detected.reason + "）"));
  }
  return std::move(detected.fileSystem);
}

void FileManager::modifyImage(const std::string& image, const std::string& description,
                              const Operation& operation) {
  AtScopeEnd publish([this] { publishQueued(); });
  std::lock_guard operationLock(operationMutex_);
  const std::string root = requireRoot();
  Source source = loadSource(root, image);
  if (source.drive >= 0 && source.takenOut) raise(errc::kReadOnly, kTakenOut);
  if (source.drive >= 0 && source.writeProtected) raise(errc::kReadOnly, kWriteProtected);
  const std::vector<std::uint8_t> before = source.bytes;
  std::vector<std::uint8_t> after = source.bytes;
  {
    ImageEdit edit(*this, after, image);
    if (const auto reason = fileSystemReason(edit.fs(), image)) raise(errc::kReadOnly, *reason);
    operation(edit);
    edit.close();
  }
  const auto ranges = changedRanges(before, after);
  if (ranges.empty()) return;
  UndoRecord record;
  record.description = description;
  for (const auto& [begin, end] : ranges) {
    Change change;
    change.offset = static_cast<std::int64_t>(begin);
    change.before.assign(before.begin() + static_cast<long>(begin),
                         before.begin() + static_cast<long>(end));
    change.after.assign(after.begin() + static_cast<long>(begin),
                        after.begin() + static_cast<long>(end));
    record.cost += change.before.size() + change.after.size();
    record.changes.push_back(std::move(change));
  }
  writeChanges(root, image, source, record.changes, false);
  {
    std::lock_guard lock(stateMutex_);
    auto& history = undoHistory_[image];
    history.push_back(std::move(record));
    const auto total = [&] {
      std::uint64_t sum = 0;
      for (const auto& r : history) sum += r.cost;
      return sum;
    };
    while (history.size() >= 2 && (history.size() > kUndoRecords || total() > kUndoCost)) {
      history.erase(history.begin());
    }
  }
  queueImageChanged(image);
}

void FileManager::writeChanges(const std::string& root, const std::string& image,
                               const Source& source, const std::vector<Change>& changes,
                               bool useBefore) {
  const auto bytesOf = [useBefore](const Change& c) -> const std::vector<std::uint8_t>& {
    return useBefore ? c.before : c.after;
  };
  if (source.drive >= 0) {
    const std::string full = storage_->resolve(root, image);
    bool written = false;
    runtime_->runOnSimulation([&] {
      auto& drive = *drives_[static_cast<std::size_t>(source.drive)];
      if (!drive.hasDisk() || drive.imageName().empty() ||
          drive.diskIdentity() != source.diskIdentity ||
          !storage_->sameFile(drive.imageName(), full)) {
        return;
      }
      // All ranges in one job: the machine never sees half of the change.
      for (const auto& change : changes) {
        drive.writeBytes(static_cast<std::uint64_t>(change.offset), bytesOf(change));
      }
      written = true;
    });
    if (!written) raise(errc::kSaveFailed, "软驱里的盘片已经换了，改动没有生效");
    return;
  }
  // Another program may have rewritten the file since it was read: writing our ranges into
  // its version would mix two file systems.
  const auto now = storage_->stampOf(root, image);
  if (!now || !source.stamp || now->size != source.stamp->size ||
      now->lastWriteTime != source.stamp->lastWriteTime) {
    raise(errc::kSaveFailed, "镜像文件在读取之后被别的程序改动过，改动没有写入：" + image);
  }
  for (std::size_t i = 0; i < changes.size(); ++i) {
    try {
      storage_->writeImage(root, image, static_cast<std::uint64_t>(changes[i].offset),
                           bytesOf(changes[i]));
    } catch (...) {
      // Half a write-back is a damaged file system: the ranges already written go back to
      // their old bytes, so the file is wholly old.
      for (std::size_t j = i; j-- > 0;) {
        try {
          storage_->writeImage(root, image, static_cast<std::uint64_t>(changes[j].offset),
                               useBefore ? changes[j].after : changes[j].before);
        } catch (...) {
        }
      }
      throw;
    }
  }
}

void FileManager::forgetUndo(const std::string& path) {
  std::lock_guard lock(stateMutex_);
  for (auto it = undoHistory_.begin(); it != undoHistory_.end();) {
    const bool below = it->first.size() > path.size() && it->first.starts_with(path) &&
                       it->first[path.size()] == '/';
    it = it->first == path || below ? undoHistory_.erase(it) : std::next(it);
  }
}

records::FilemanagerListResult FileManager::list(const records::FilemanagerListParams& p) {
  const std::string root = requireRoot();
  if (const auto entry = storage_->stampOf(root, p.image)) {
    std::lock_guard lock(stateMutex_);
    watchedImages_[p.image] = {entry->size, entry->lastWriteTime};
  }
  Source source = loadSource(root, p.image);
  auto fs = openFileSystem(source.bytes, p.image);
  records::FilemanagerListResult result;
  result.fileSystem = fs->info();
  // One file system is shown; the user learns that the disk holds another.
  if (const std::string other = otherFileSystemOnDisk(source.bytes, extensionOf(p.image));
      !other.empty() && !fs->info().formatName.empty()) {
    result.fileSystem.formatName +=
        "（盘上另有 " + other + " 文件系统，这里显示的是 " + fs->info().formatName + "）";
  }
  const auto space = fs->space();
  result.capacity = static_cast<std::int64_t>(space.capacity);
  result.freeSpace = static_cast<std::int64_t>(space.free);
  result.entries = fs->list(p.directory);
  if (source.drive >= 0) result.drive = source.drive;
  result.readOnlyReason = fileSystemReason(*fs, p.image);
  if (!result.readOnlyReason && source.drive >= 0) {
    if (source.takenOut) {
      result.readOnlyReason = kTakenOut;
    } else if (source.writeProtected) {
      result.readOnlyReason = kWriteProtected;
    }
  }
  std::lock_guard lock(stateMutex_);
  const auto history = undoHistory_.find(p.image);
  result.undoDepth =
      history == undoHistory_.end() ? 0 : static_cast<std::int64_t>(history->second.size());
  return result;
}

records::FilemanagerRenameResult FileManager::rename(const records::FilemanagerRenameParams& p) {
  modifyImage(p.image, "重命名 " + p.entry.back(),
              [&](ImageEdit& edit) { edit.fs().rename(p.entry, p.name); });
  return {};
}

records::FilemanagerRemoveResult FileManager::remove(const records::FilemanagerRemoveParams& p) {
  auto entries = p.entries;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const EntryPath& a, const EntryPath& b) { return a.size() > b.size(); });
  modifyImage(p.image, describe("删除", p.entries, "个条目"), [&](ImageEdit& edit) {
    for (const auto& entry : entries) {
      try {
        edit.fs().remove(entry);
      } catch (const CoreError& e) {
        if (e.code() != errc::kEntryNotFound) throw;
      }
    }
  });
  return {};
}

records::FilemanagerMoveResult FileManager::move(const records::FilemanagerMoveParams& p) {
  modifyImage(p.image, describe("移动", p.entries, "个条目"), [&](ImageEdit& edit) {
    if (!edit.fs().info().subdirectories) {
      raise(errc::kUnsupported, edit.fs().info().formatName + " 磁盘没有文件夹，不能移动文件");
    }
    for (const auto& entry : p.entries) edit.fs().move(entry, p.target);
  });
  return {};
}

records::FilemanagerCopyResult FileManager::copy(const records::FilemanagerCopyParams& p) {
  const std::string root = requireRoot();
  std::vector<DroppedItem> items;
  {
    Source source = loadSource(root, p.image);
    auto fs = openFileSystem(source.bytes, p.image);
    std::uint64_t total = 0;
    for (const auto& entry : p.entries) items.push_back(collectCopy(*fs, entry, 0, total));
  }
  modifyImage(p.targetImage, describe("复制", p.entries, "个条目"), [&](ImageEdit& edit) {
    for (const auto& item : items) importItem(edit.fs(), p.target, item);
  });
  return {};
}

records::FilemanagerMakeDirectoryResult FileManager::makeDirectory(
    const records::FilemanagerMakeDirectoryParams& p) {
  modifyImage(p.image, "新建文件夹 " + p.name,
              [&](ImageEdit& edit) { edit.fs().createFolder(p.directory, p.name); });
  return {};
}

records::FilemanagerUndoResult FileManager::undo(const records::FilemanagerUndoParams& p) {
  AtScopeEnd publish([this] { publishQueued(); });
  std::lock_guard operationLock(operationMutex_);
  const std::string root = requireRoot();
  UndoRecord record;
  {
    std::lock_guard lock(stateMutex_);
    const auto history = undoHistory_.find(p.image);
    if (history == undoHistory_.end() || history->second.empty()) {
      raise(errc::kNothingToUndo, "没有可以撤销的操作");
    }
    record = history->second.back();
  }
  const Source source = loadSource(root, p.image);
  if (source.drive >= 0 && source.takenOut) raise(errc::kReadOnly, kTakenOut);
  if (source.drive >= 0 && source.writeProtected) raise(errc::kReadOnly, kWriteProtected);
  for (const auto& change : record.changes) {
    const auto offset = static_cast<std::size_t>(change.offset);
    if (source.bytes.size() < offset + change.after.size() ||
        !std::equal(change.after.begin(), change.after.end(),
                    source.bytes.begin() + static_cast<long>(offset))) {
      raise(errc::kUndoBlocked, "镜像在这之后被别的程序或机器改动过，不能撤销");
    }
  }
  writeChanges(root, p.image, source, record.changes, true);
  {
    std::lock_guard lock(stateMutex_);
    const auto history = undoHistory_.find(p.image);
    if (history != undoHistory_.end() && !history->second.empty()) history->second.pop_back();
  }
  queueImageChanged(p.image);
  return {record.description};
}

records::FilemanagerReadEntriesResult FileManager::readEntries(
    const records::FilemanagerReadEntriesParams& p) {
  const std::string root = requireRoot();
  Source source = loadSource(root, p.image);
  auto fs = openFileSystem(source.bytes, p.image);
  records::FilemanagerReadEntriesResult result;
  std::uint64_t total = 0;
  for (const auto& entry : p.entries) collectExport(*fs, entry, {}, 0, total, result.items);
  return result;
}

records::FilemanagerImportFilesResult FileManager::importFiles(
    const records::FilemanagerImportFilesParams& p) {
  records::FilemanagerImportFilesResult result;
  std::vector<std::pair<std::size_t, DroppedItem>> items;
  for (const auto& path : p.paths) {
    try {
      auto item = storage_->readDropped(path);
      result.outcomes.push_back({item.name, true, ""});
      items.emplace_back(result.outcomes.size() - 1, std::move(item));
    } catch (const CoreError& e) {
      result.outcomes.push_back({fileNameOf(path), false, e.what()});
    }
  }
  if (items.empty()) return result;
  const std::string description = items.size() == 1
                                      ? "导入 " + items.front().second.name
                                      : "导入 " + std::to_string(items.size()) + " 个文件";
  modifyImage(p.image, description, [&](ImageEdit& edit) {
    for (const auto& [index, item] : items) {
      edit.checkpoint();
      try {
        importItem(edit.fs(), p.directory, item);
      } catch (const CoreError& e) {
        edit.rollback();
        result.outcomes[index].ok = false;
        result.outcomes[index].message = e.what();
      }
    }
  });
  return result;
}

}  // namespace velbra::logic::filemanager
