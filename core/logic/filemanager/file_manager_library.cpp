// The file manager's operations on the items of the root folder itself.

#include <algorithm>

#include "logic/filemanager/disk_detection.hpp"
#include "logic/filemanager/file_manager.hpp"
#include "logic/filemanager/file_system_errors.hpp"
#include "logic/filemanager/library_paths.hpp"
#include "logic/filemanager/text_helpers.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::filemanager {
namespace {

std::string nameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool treeOrder(const records::StorageEntry& a, const records::StorageEntry& b) {
  if (a.directory != b.directory) return a.directory;
  const std::string left = toLowerAscii(nameOf(a.path));
  const std::string right = toLowerAscii(nameOf(b.path));
  if (left != right) return left < right;
  return a.path < b.path;
}

records::ImageNode nodeOf(const records::StorageEntry& entry) {
  records::ImageNode node;
  node.path = entry.path;
  node.name = nameOf(entry.path);
  node.directory = entry.directory;
  node.size = static_cast<std::int64_t>(entry.size);
  if (entry.directory) {
    node.kind = "folder";
    return node;
  }
  const std::string extension = extensionOf(entry.path);
  const std::string upper = toUpperAscii(extension);
  const auto kind = kindOfExtension(extension);
  if (!kind) {
    node.kind = "unsupported";
    node.formatName = "不支持";
  } else if (*kind == LibraryKind::floppy) {
    node.kind = "floppy";
  } else if (*kind == LibraryKind::cartridge) {
    node.kind = "cartridge";
    node.formatName = upper + " 卡带";
  } else if (*kind == LibraryKind::audio) {
    node.kind = "audio";
    node.formatName = upper + " 音频";
  } else {
    node.kind = "picture";
    node.formatName = upper + " 图片";
  }
  return node;
}

}  // namespace

records::FilemanagerSetRootResult FileManager::setRoot(const records::FilemanagerSetRootParams& p) {
  const std::string path = p.path.value_or("");
  bool available = false;
  std::unique_ptr<platform::FileWatcher> watcher;
  if (!path.empty() && storage_->isDirectory(path)) {
    available = true;
    if (watchFactory_) {
      watcher = watchFactory_->watchDirectory(path, [this] { requestRescan(); });
      if (!watcher) {
        reportError(std::string(errc::kImageUnreadable), "无法监视目录，目录里的变化不会自动同步",
                    "");
      }
    }
  }
  {
    std::lock_guard lock(stateMutex_);
    std::swap(watcher_, watcher);
    root_ = path;
    watchedImages_.clear();
    undoHistory_.clear();
  }
  watcher.reset();  // the previous one: its thread ends, no callback follows
  queueTreeChanged();
  publishQueued();
  return {available};
}

records::FilemanagerTreeResult FileManager::tree(const records::FilemanagerTreeParams& p) {
  std::string root;
  {
    std::lock_guard lock(stateMutex_);
    root = root_;
  }
  records::FilemanagerTreeResult result;
  if (root.empty()) return result;
  result.root = root;
  auto entries = storage_->listFolder(root, p.directory, result.available);
  std::sort(entries.begin(), entries.end(), treeOrder);
  for (const auto& entry : entries) result.nodes.push_back(nodeOf(entry));
  return result;
}

records::FilemanagerCreateImageResult FileManager::createImage(
    const records::FilemanagerCreateImageParams& p) {
  const std::string root = requireRoot();
  const auto& kinds = filemanager::blankKinds();
  const auto kind =
      std::find_if(kinds.begin(), kinds.end(), [&](const BlankKind& k) { return k.id == p.kind; });
  if (kind == kinds.end()) raise(errc::kUnsupported, "没有这种空白镜像：" + p.kind);
  const auto path = storage_->createImageFile(root, p.directory, "新建磁盘镜像", kind->extension,
                                              createBlankImage(kind->id));
  requestRescan();
  return {path};
}

void FileManager::requireNotInDrive(const std::string& root, const std::string& path) {
  bool held = false;
  runtime_->runOnSimulation([&] {
    for (const auto& drive : drives_) {
      if ((drive->hasDisk() || drive->isFaultEjected()) && !drive->imageName().empty() &&
          storage_->holdsPath(root, path, drive->imageName())) {
        held = true;
        return;
      }
    }
  });
  if (held) raise(errc::kInUse, "镜像正插在软驱里，先从软驱里弹出它再操作");
}

records::FilemanagerCreateImageResult FileManager::renameItem(
    const records::FilemanagerRenameItemParams& p) {
  std::lock_guard operationLock(operationMutex_);
  const std::string root = requireRoot();
  requireNotInDrive(root, p.path);
  auto path = storage_->rename(root, p.path, p.name);
  if (path != p.path) forgetUndo(p.path);
  requestRescan();
  return {std::move(path)};
}

records::FilemanagerRemoveResult FileManager::removeItems(
    const records::FilemanagerRemoveItemsParams& p) {
  std::lock_guard operationLock(operationMutex_);
  const std::string root = requireRoot();
  for (const auto& path : p.paths) requireNotInDrive(root, path);
  storage_->remove(root, p.paths);
  for (const auto& path : p.paths) forgetUndo(path);
  requestRescan();
  return {};
}

records::FilemanagerMoveItemsResult FileManager::moveItems(
    const records::FilemanagerMoveItemsParams& p) {
  std::lock_guard operationLock(operationMutex_);
  const std::string root = requireRoot();
  for (const auto& path : p.paths) requireNotInDrive(root, path);
  auto paths = storage_->move(root, p.paths, p.target);
  for (const auto& path : p.paths) forgetUndo(path);
  requestRescan();
  return {std::move(paths)};
}

records::FilemanagerMoveItemsResult FileManager::copyItems(
    const records::FilemanagerMoveItemsParams& p) {
  std::lock_guard operationLock(operationMutex_);
  const std::string root = requireRoot();
  auto paths = storage_->copyItems(root, p.paths, p.target);
  requestRescan();
  return {std::move(paths)};
}

records::FilemanagerImportFilesResult FileManager::copyInFiles(
    const records::FilemanagerCopyInFilesParams& p) {
  std::lock_guard operationLock(operationMutex_);
  const std::string root = requireRoot();
  records::FilemanagerImportFilesResult result;
  for (const auto& path : p.paths) {
    try {
      const auto newPath = storage_->copyIn(root, path, p.directory);
      result.outcomes.push_back({nameOf(newPath), true, ""});
    } catch (const shared::CoreError& e) {
      result.outcomes.push_back({fileNameOf(path), false, e.what()});
    }
  }
  requestRescan();
  return result;
}

records::FilemanagerCreateImageResult FileManager::makeFolder(
    const records::FilemanagerMakeFolderParams& p) {
  std::lock_guard operationLock(operationMutex_);
  const std::string root = requireRoot();
  auto path = storage_->makeFolder(root, p.directory, p.name);
  requestRescan();
  return {std::move(path)};
}

records::FilemanagerBlankKindsResult FileManager::blankKinds() {
  return {filemanager::blankKinds()};
}

records::FilemanagerCreateImageResult FileManager::imagePath(
    const records::FilemanagerUndoParams& p) {
  const std::string root = requireRoot();
  return {storage_->resolve(root, p.image)};
}

}  // namespace velbra::logic::filemanager
