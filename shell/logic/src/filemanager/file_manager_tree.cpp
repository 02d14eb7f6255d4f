// The library's folder tree, loaded folder by folder, and the operations on host items.

#include <utility>

#include "velbra/shell/logic/filemanager/file_manager_controller.hpp"
#include "velbra/shell/logic/filemanager/file_manager_readers.hpp"
#include "velbra/shell/logic/filemanager/file_manager_texts.hpp"
#include "velbra/shell/logic/reply_readers.hpp"

namespace velbra::win32::logic {

using contracts::CoreReply;
using contracts::FileTreeMode;
using contracts::FileTreeNodeView;
using nlohmann::json;

void FileManagerController::loadFolder(const std::string& path) {
  if (!attached()) return;
  const auto generation = treeGeneration_;
  const auto number = ++folderRequests_[path];
  ask("filemanager.tree", {{"directory", path}}, [this, path, generation, number](CoreReply reply) {
    // Only the newest request for a folder counts, and nothing sent before the tree was reset.
    if (generation != treeGeneration_) return;
    const auto latest = folderRequests_.find(path);
    if (latest == folderRequests_.end() || latest->second != number) return;
    applyFolder(path, reply);
  });
}

void FileManagerController::applyFolder(const std::string& path, const CoreReply& reply) {
  std::optional<FileTreeResult> read;
  if (reply.ok) read = readTreeResult(reply.result);
  if (!path.empty()) {
    if (read && read->available)
      folderChildren_[path] = std::move(read->nodes);
    else
      folderChildren_.erase(path);
    std::vector<FileTreeNodeView> fresh;
    flattenFolder("", fresh);
    if (fresh == nodes_) return;
    nodes_ = std::move(fresh);
  } else {
    FileTreeMode mode = FileTreeMode::failed;
    std::string message;
    std::string root;
    std::vector<FileTreeNodeView> fresh;
    if (!reply.ok) {
      message = errorText(reply);
    } else if (!read) {
      message = "读到的目录内容不合格";
    } else if (read->root.empty()) {
      mode = FileTreeMode::noRoot;
    } else if (!read->available) {
      mode = FileTreeMode::rootMissing;
      root = read->root;
    } else {
      mode = FileTreeMode::ready;
      root = read->root;
    }
    if (mode == FileTreeMode::ready) {
      // The other folders stay loaded, so re-reading the root collapses nothing.
      folderChildren_[""] = std::move(read->nodes);
      flattenFolder("", fresh);
    } else {
      folderChildren_.clear();
    }
    if (mode == mode_ && message == message_ && root == root_ && fresh == nodes_) return;
    mode_ = mode;
    message_ = std::move(message);
    root_ = std::move(root);
    nodes_ = std::move(fresh);
  }
  syncShownFile();
  notifySubscribers();
  if (!pendingOpenPath_.empty()) {
    const auto* node = lookupNode(pendingOpenPath_);
    if (node && !node->directory) {
      const auto open = std::move(pendingOpenPath_);
      pendingOpenPath_.clear();
      openImage(open);
    }
  }
}

void FileManagerController::flattenFolder(const std::string& path,
                                          std::vector<FileTreeNodeView>& out) const {
  const auto children = folderChildren_.find(path);
  if (children == folderChildren_.end()) return;
  for (const auto& node : children->second) {
    out.push_back(node);
    // Only a folder inside this one is followed: a broken reply naming an outer folder as a
    // child would otherwise recurse without end.
    const bool inside =
        path.empty() ? !node.path.empty() : node.path != path && isAtOrUnder(node.path, path);
    if (node.directory && inside) flattenFolder(node.path, out);
  }
}

void FileManagerController::expandFolder(const std::string& path) {
  if (mode_ != FileTreeMode::ready || folderChildren_.count(path)) return;
  loadFolder(path);
}

void FileManagerController::refreshTree() {
  if (!attached()) return;
  std::vector<std::string> folders;
  for (const auto& [folder, children] : folderChildren_)
    if (!folder.empty()) folders.push_back(folder);
  loadFolder("");
  for (const auto& folder : folders) loadFolder(folder);
}

void FileManagerController::reloadFolderChain(const std::string& path) {
  if (mode_ != FileTreeMode::ready) return;
  for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const auto ancestor = path.substr(0, slash);
    if (!folderChildren_.count(ancestor)) loadFolder(ancestor);
  }
  loadFolder(path);
}

void FileManagerController::chooseRoot() {
  if (!attached()) return;
  ask("filemanager.pickRoot", json::object(), [this](CoreReply reply) {
    if (!reply.ok) {
      reportError(errorText(reply));
      return;
    }
    if (!reply.result.is_object() || boolField(reply.result, "canceled")) return;
    // The old root's folders and clipboards go at once; the new root's reply redraws.
    resetListing();
    emptyClipboards();
    ++treeGeneration_;
    folderChildren_.clear();
    folderRequests_.clear();
    loadFolder("");
  });
}

void FileManagerController::syncShownFile() {
  // A shown floppy image follows its own change events instead.
  if (!listingView_.shown || listingView_.kind == "floppy") return;
  if (const auto* node = lookupNode(listingView_.image)) {
    if (node->directory || node->kind != listingView_.kind)
      resetListing();
    else
      previewFile(*node);
    return;
  }
  if (folderChildren_.count(parentOf(listingView_.image))) resetListing();
}

void FileManagerController::itemRelocated(const std::string& from, const std::string& to) {
  if (!listingView_.shown) return;
  const auto moved = rebasePath(listingView_.image, from, to);
  if (moved == listingView_.image) return;
  // The listing stays valid under its new path, so nothing is listed again.
  listingView_.image = moved;
  listingView_.name = fileNameOf(moved);
  reloadFolderChain(parentOf(moved));
  notifySubscribers();
}

void FileManagerController::relocateMoved(const std::vector<std::string>& paths,
                                          const json& result) {
  if (!result.is_object()) return;
  const auto moved = result.find("paths");
  if (moved == result.end() || !moved->is_array() || moved->size() != paths.size()) return;
  for (std::size_t i = 0; i < paths.size(); ++i)
    if ((*moved)[i].is_string()) itemRelocated(paths[i], (*moved)[i].get<std::string>());
}

void FileManagerController::forgetRemovedItems(const std::vector<std::string>& paths) {
  if (!listingView_.shown) return;
  for (const auto& path : paths) {
    if (!isAtOrUnder(listingView_.image, path)) continue;
    ++imageGeneration_;  // a listing still on its way describes a removed file
    resetListing();
    notifySubscribers();
    return;
  }
}

void FileManagerController::renameItem(const std::string& path, const std::string& name) {
  operate("filemanager.renameItem", {{"path", path}, {"name", name}},
          [this, path](const json& result) {
            const auto renamed = stringField(result, "path");
            // The tree follows with the core's change event.
            if (!renamed.empty()) itemRelocated(path, renamed);
          });
}

void FileManagerController::removeItems(const std::vector<std::string>& paths) {
  if (paths.empty() || !attached()) return;
  std::string text;
  if (paths.size() == 1) {
    const auto* node = lookupNode(paths.front());
    const auto name = node ? node->name : fileNameOf(paths.front());
    text = node && node->directory
               ? "删除文件夹“" + name + "”及里面的全部内容？它们会被移进回收站。"
               : "删除“" + name + "”？它会被移进回收站。";
  } else {
    text = "删除选中的 " + std::to_string(paths.size()) + " 项？它们会被移进回收站。";
  }
  if (!confirmation_.ask("删除", text)) return;
  operate("filemanager.removeItems", {{"paths", paths}},
          [this, paths](const json&) { forgetRemovedItems(paths); });
}

void FileManagerController::moveItems(const std::vector<std::string>& paths,
                                      const std::string& target) {
  if (paths.empty() || !attached()) return;
  if (!confirmMove(confirmation_, leafNames(paths), moveTargetText(target))) return;
  operate("filemanager.moveItems", {{"paths", paths}, {"target", target}},
          [this, paths, target](const json& result) {
            reloadFolderChain(target);
            relocateMoved(paths, result);
          });
}

void FileManagerController::makeItemFolder(const std::string& directory,
                                           std::function<void(const std::string&)> done) {
  operate("filemanager.makeFolder", {{"directory", directory}, {"name", "新建文件夹"}},
          [this, directory, done = std::move(done)](const json& result) {
            const auto path = stringField(result, "path");
            if (path.empty()) return;
            reloadFolderChain(directory);
            if (done) done(path);
          });
}

void FileManagerController::cutItems(const std::vector<std::string>& paths) {
  clipItems(paths, true);
}

void FileManagerController::copyItems(const std::vector<std::string>& paths) {
  clipItems(paths, false);
}

void FileManagerController::clipItems(const std::vector<std::string>& paths, bool cut) {
  if (paths.empty()) return;
  // Only one clipboard holds something at a time; a cut item stays where it is until pasted.
  entryClipboard_ = {};
  itemClipboard_ = {true, cut, paths};
  notifySubscribers();
}

void FileManagerController::pasteItems(const std::string& target) {
  if (!attached()) return;
  if (!itemClipboard_.has) {
    if (!entryClipboard_.has || entryClipboard_.cut) return;
    exportEntriesInto(entryClipboard_, target);
    return;
  }
  const auto taken = itemClipboard_;
  if (!taken.cut) {
    // A copy stays on the clipboard; the core names a second copy " - 副本 (2)".
    operate("filemanager.copyItems", {{"paths", taken.paths}, {"target", target}},
            [this, target](const json&) { reloadFolderChain(target); });
    return;
  }
  if (!confirmMove(confirmation_, leafNames(taken.paths), moveTargetText(target))) return;
  operate("filemanager.moveItems", {{"paths", taken.paths}, {"target", target}},
          [this, taken, target](const json& result) {
            itemClipboard_ = {};
            reloadFolderChain(target);
            relocateMoved(taken.paths, result);
            notifySubscribers();
          });
}

void FileManagerController::copyInPaths(const std::vector<std::string>& paths,
                                        const std::string& directory) {
  if (paths.empty() || mode_ != FileTreeMode::ready || !attached()) return;
  auto ids = keepDropped(paths);
  if (ids.empty()) return;
  operate("filemanager.copyInDropped", {{"directory", directory}, {"droppedIds", std::move(ids)}},
          [this, directory](const json& result) {
            reportOutcomes(result, "复制");
            reloadFolderChain(directory);
          });
}

// Entries copied from an image paste into a folder of the tree as exported files.
void FileManagerController::exportEntriesInto(const EntryClipboard& taken,
                                              const std::string& target) {
  if (root_.empty() || !attached()) return;
  ask("filemanager.exportEntries",
      {{"image", taken.image}, {"entries", taken.entries}, {"folder", hostPath(target)}},
      [this, target](CoreReply reply) {
        if (!reply.ok) {
          reportError(errorText(reply));
          return;
        }
        reportDone("已导出到 " + hostPath(target));
        reloadFolderChain(target);
      });
}

bool FileManagerController::canPasteItems() {
  return itemClipboard_.has || (entryClipboard_.has && !entryClipboard_.cut && !root_.empty());
}

std::vector<std::string> FileManagerController::cutItemPaths() {
  return itemClipboard_.has && itemClipboard_.cut ? itemClipboard_.paths
                                                  : std::vector<std::string>{};
}

void FileManagerController::loadIntoDrive(const std::string& image, int drive) {
  operate("filemanager.loadImage", {{"image", image}, {"drive", drive}},
          [this, image, drive](const json&) {
            const std::string letter(1, static_cast<char>('A' + drive));
            reportDone("已载入软驱 " + letter + "：" + fileNameOf(image));
          });
}

void FileManagerController::runCartridge(const std::string& file) {
  operate("filemanager.runCartridge", {{"file", file}},
          [this, file](const json&) { reportDone("已运行卡带：" + fileNameOf(file)); });
}

void FileManagerController::loadTape(const std::string& file) {
  operate("filemanager.loadTape", {{"file", file}},
          [this, file](const json&) { reportDone("已载入磁带：" + fileNameOf(file)); });
}

void FileManagerController::openFile(const std::string& file) {
  operate("filemanager.openFile", {{"file", file}}, {});
}

void FileManagerController::revealImage(const std::string& image) {
  operate("filemanager.revealImage", {{"image", image}}, {});
}

}  // namespace velbra::win32::logic
