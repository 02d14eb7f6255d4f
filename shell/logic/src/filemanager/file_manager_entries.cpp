// Changes to what a disk image holds, and entries carried in and out: each operation sends one
// request; the core's "filemanager.imageChanged" then has the shown image listed again.

#include <utility>

#include "velbra/shell/logic/filemanager/file_manager_controller.hpp"
#include "velbra/shell/logic/filemanager/file_manager_readers.hpp"
#include "velbra/shell/logic/filemanager/file_manager_texts.hpp"
#include "velbra/shell/logic/reply_readers.hpp"

namespace velbra::win32::logic {

using contracts::CoreReply;
using nlohmann::json;

std::vector<std::string> FileManagerController::entryPath(const std::string& name) const {
  auto path = listingView_.directory;
  path.push_back(name);
  return path;
}

json FileManagerController::keepDropped(const std::vector<std::string>& paths) {
  json ids = json::array();
  for (const auto& file : droppedFiles_.add(paths)) ids.push_back(file.id);
  if (ids.empty()) reportError("拖入的文件无法读取");
  return ids;
}

json FileManagerController::entryPaths(const std::vector<std::string>& names) const {
  json paths = json::array();
  for (const auto& name : names) paths.push_back(entryPath(name));
  return paths;
}

// Files copied in the library's tree paste into an image as if dropped there; a cut stays
// for the tree, which moves them.
bool FileManagerController::canPaste() {
  return entryClipboard_.has || (itemClipboard_.has && !itemClipboard_.cut && !root_.empty());
}

// A tree path (relative to the library's root) as the host's own path.
std::string FileManagerController::hostPath(const std::string& path) const {
  if (path.empty()) return root_;
  return root_.ends_with('/') ? root_ + path : root_ + "/" + path;
}

std::vector<std::string> FileManagerController::cutEntries() {
  std::vector<std::string> names;
  if (!entryClipboard_.has || !entryClipboard_.cut || !listingView_.shown ||
      entryClipboard_.image != listingView_.image)
    return names;
  const auto& directory = listingView_.directory;
  for (const auto& entry : entryClipboard_.entries) {
    if (entry.size() != directory.size() + 1) continue;
    if (std::equal(directory.begin(), directory.end(), entry.begin()))
      names.push_back(entry.back());
  }
  return names;
}

void FileManagerController::renameEntry(const std::string& name, const std::string& newName) {
  if (!listingView_.shown) return;
  operate("filemanager.rename",
          {{"image", listingView_.image}, {"entry", entryPath(name)}, {"name", newName}}, {});
}

void FileManagerController::removeEntries(const std::vector<std::string>& names) {
  if (!listingView_.shown || names.empty() || !attached()) return;
  const auto text = "从镜像“" + listingView_.name + "”里删除" + selectionSubject(names) +
                    "？删除后可以用 Ctrl+Z 撤销。";
  if (!confirmation_.ask("删除", text)) return;
  operate("filemanager.remove", {{"image", listingView_.image}, {"entries", entryPaths(names)}},
          {});
}

void FileManagerController::moveEntries(const std::vector<std::string>& names,
                                        const std::string& folderName) {
  if (!listingView_.shown || names.empty() || !attached()) return;
  if (!confirmMove(confirmation_, names, "文件夹“" + folderName + "”")) return;
  operate("filemanager.move",
          {{"image", listingView_.image},
           {"entries", entryPaths(names)},
           {"target", entryPath(folderName)}},
          {});
}

void FileManagerController::makeFolder(std::function<void(const std::string&)> done) {
  if (!listingView_.shown) return;
  const auto name = newDirectoryName(listingView_.entries);
  operate("filemanager.makeDirectory",
          {{"image", listingView_.image}, {"directory", listingView_.directory}, {"name", name}},
          [name, done = std::move(done)](const json&) {
            if (done) done(name);
          });
}

void FileManagerController::undo() {
  if (!listingView_.shown) return;
  operate("filemanager.undo", {{"image", listingView_.image}}, [this](const json& result) {
    const auto description = stringField(result, "description");
    reportDone(description.empty() ? std::string("已撤销") : "已撤销：" + description);
  });
}

void FileManagerController::cutEntriesToClipboard(const std::vector<std::string>& names) {
  clipEntries(names, true);
}

void FileManagerController::copyEntries(const std::vector<std::string>& names) {
  clipEntries(names, false);
}

void FileManagerController::clipEntries(const std::vector<std::string>& names, bool cut) {
  if (!listingView_.shown || names.empty()) return;
  std::vector<std::vector<std::string>> entries;
  for (const auto& name : names) entries.push_back(entryPath(name));
  // Only one clipboard holds something at a time.
  itemClipboard_ = {};
  entryClipboard_ = {true, cut, listingView_.image, std::move(entries)};
  notifySubscribers();
}

void FileManagerController::paste() {
  if (!listingView_.shown || !attached()) return;
  if (!entryClipboard_.has) {
    if (!itemClipboard_.has || itemClipboard_.cut || root_.empty()) return;
    std::vector<std::string> files;
    for (const auto& path : itemClipboard_.paths) files.push_back(hostPath(path));
    importPaths(files, "");
    return;
  }
  pasteEntriesInto(entryClipboard_, listingView_.image, listingView_.name, listingView_.directory);
}

void FileManagerController::pasteEntriesInto(const EntryClipboard& clip, const std::string& image,
                                             const std::string& imageName,
                                             const std::vector<std::string>& directory) {
  const auto taken = clip;  // the clipboard may change before the reply
  std::vector<std::string> names;
  for (const auto& entry : taken.entries)
    names.push_back(entry.empty() ? std::string{} : entry.back());
  if (taken.cut && taken.image == image) {
    if (!confirmMove(confirmation_, names, "当前文件夹")) return;
    operate("filemanager.move",
            {{"image", image}, {"entries", taken.entries}, {"target", directory}},
            [this](const json&) {
              entryClipboard_ = {};
              notifySubscribers();
            });
    return;
  }
  if (taken.cut && !confirmMove(confirmation_, names, "镜像“" + imageName + "”")) return;
  operate("filemanager.copy",
          {{"image", taken.image},
           {"entries", taken.entries},
           {"targetImage", image},
           {"target", directory}},
          [this, taken](const json&) { finishCopyPaste(taken); });
}

void FileManagerController::dropEntriesOn(const std::vector<std::string>& names,
                                          const std::string& path) {
  if (!listingView_.shown || names.empty() || !attached()) return;
  // A drag carries the entries as a copy would put them on the clipboard, so it lands the same.
  EntryClipboard dragged{true, false, listingView_.image, {}};
  for (const auto& name : names) dragged.entries.push_back(entryPath(name));
  const contracts::FileTreeNodeView* node = lookupNode(path);
  if (path.empty() || (node && node->directory)) {
    exportEntriesInto(dragged, path);
  } else if (node && node->kind == "floppy" && path != listingView_.image) {
    pasteEntriesInto(dragged, path, node->name, {});
  }
}

void FileManagerController::finishCopyPaste(const EntryClipboard& taken) {
  if (!taken.cut) return;  // a copy stays on the clipboard for another paste
  // The cut entries leave their old image only after they arrived in the new one.
  entryClipboard_ = {};
  notifySubscribers();
  operate("filemanager.remove", {{"image", taken.image}, {"entries", taken.entries}}, {});
}

void FileManagerController::importPaths(const std::vector<std::string>& paths,
                                        const std::string& folderName) {
  if (!listingView_.shown || paths.empty() || !attached()) return;
  auto ids = keepDropped(paths);
  if (ids.empty()) return;
  auto directory = listingView_.directory;
  if (!folderName.empty()) directory.push_back(folderName);
  operate("filemanager.importDropped",
          {{"image", listingView_.image},
           {"directory", std::move(directory)},
           {"droppedIds", std::move(ids)}},
          [this](const json& result) { reportOutcomes(result, "导入"); });
}

void FileManagerController::reportOutcomes(const json& result, const std::string& verb) {
  if (!result.is_object()) return;
  const auto outcomes = result.find("outcomes");
  if (outcomes == result.end() || !outcomes->is_array()) return;
  int failures = 0;
  for (const auto& outcome : *outcomes) {
    if (!outcome.is_object()) continue;
    const auto ok = outcome.find("ok");
    if (ok == outcome.end() || !ok->is_boolean() || ok->get<bool>()) continue;
    if (++failures > 3) continue;
    const auto message = outcome.find("message");
    const std::string reason = message != outcome.end() && message->is_string()
                                   ? message->get<std::string>()
                                   : verb + "失败";
    reportError(stringField(outcome, "name") + "：" + reason);
  }
  if (failures > 3) reportError("另有 " + std::to_string(failures - 3) + " 个文件" + verb + "失败");
}

void FileManagerController::exportEntries(
    const std::vector<std::string>& names,
    std::function<void(std::vector<contracts::DiskExportItem>)> done) {
  if (!listingView_.shown || names.empty() || !attached()) {
    if (done) done({});
    return;
  }
  ask("filemanager.readEntries", {{"image", listingView_.image}, {"entries", entryPaths(names)}},
      [this, done = std::move(done)](CoreReply reply) {
        std::optional<std::vector<contracts::DiskExportItem>> items;
        if (reply.ok) items = readExportItems(reply.result);
        if (!items) {
          reportError(reply.ok ? std::string("读到的文件内容不合格") : errorText(reply));
          if (done) done({});
          return;
        }
        if (done) done(std::move(*items));
      });
}

void FileManagerController::exportToFolder(const std::vector<std::string>& names) {
  if (!listingView_.shown || names.empty() || !attached()) return;
  ask("filemanager.exportEntries", {{"image", listingView_.image}, {"entries", entryPaths(names)}},
      [this](CoreReply reply) {
        if (!reply.ok) {
          reportError(errorText(reply));
          return;
        }
        if (!reply.result.is_object() || boolField(reply.result, "canceled")) return;
        reportDone("已导出到 " + stringField(reply.result, "folder"));
      });
}

void FileManagerController::createImage(const std::string& directory, const std::string& kind,
                                        std::function<void(const std::string&)> done) {
  operate("filemanager.createImage", {{"directory", directory}, {"kind", kind}},
          [this, directory, done = std::move(done)](const json& result) {
            const auto path = stringField(result, "path");
            if (path.empty()) return;
            reportDone("已新建磁盘镜像：" + fileNameOf(path));
            // Shown as soon as the tree lists it.
            pendingOpenPath_ = path;
            if (done) done(path);
            reloadFolderChain(directory);
          });
}

}  // namespace velbra::win32::logic
