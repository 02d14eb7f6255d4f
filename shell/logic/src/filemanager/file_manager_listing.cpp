// The shown item: a folder listed inside a floppy image, or a preview of any other file made
// from its tree node; and the blank-image kinds of the new-image menu.

#include <utility>

#include "velbra/shell/logic/filemanager/file_manager_controller.hpp"
#include "velbra/shell/logic/filemanager/file_manager_readers.hpp"
#include "velbra/shell/logic/filemanager/file_manager_texts.hpp"

namespace velbra::win32::logic {

using contracts::CoreReply;
using nlohmann::json;

void FileManagerController::resetListing() {
  listingView_ = {};
}

void FileManagerController::openImage(const std::string& path) {
  const auto* node = lookupNode(path);
  if (!node || node->directory) return;
  if (listingView_.shown && listingView_.image == path) return;
  const auto shownNode = *node;
  resetListing();
  listingView_.shown = true;
  listingView_.image = path;
  listingView_.name = shownNode.name;
  listingView_.kind = shownNode.kind;
  if (listingView_.kind == "floppy") {
    listingView_.loading = true;
    notifySubscribers();
    loadImage();
    return;
  }
  ++imageGeneration_;  // the previous image's listing may still be on its way
  previewFile(shownNode);
  notifySubscribers();
}

void FileManagerController::loadImage() {
  if (!attached() || !listingView_.shown || listingView_.kind != "floppy") return;
  const auto generation = ++imageGeneration_;
  ask("filemanager.list", {{"image", listingView_.image}, {"directory", listingView_.directory}},
      [this, generation](CoreReply reply) { applyListing(generation, reply); });
}

void FileManagerController::applyListing(std::uint64_t generation, const CoreReply& reply) {
  if (generation != imageGeneration_ || !listingView_.shown) return;
  auto& view = listingView_;
  view.loading = false;
  if (!reply.ok && reply.code == "filemanager.entryNotFound" && !view.directory.empty()) {
    // The listed folder is gone: fall back to the image's root.
    view.directory.clear();
    loadImage();
    return;
  }
  std::optional<FileListingResult> read;
  if (reply.ok) read = readListingResult(reply.result);
  if (read) {
    view.failed = false;
    view.message.clear();
    view.format = std::move(read->format);
    view.formatName = std::move(read->formatName);
    view.sectorsPerTrack = read->sectorsPerTrack;
    view.capacity = read->capacity;
    view.freeSpace = read->freeSpace;
    view.drive = read->drive;
    view.readOnlyReason = std::move(read->readOnlyReason);
    view.undoDepth = read->undoDepth;
    view.subdirectories = read->subdirectories;
    view.writable = read->writable;
    view.entries = std::move(read->entries);
    view.summary = listingSummary();
  } else {
    view.failed = true;
    view.message = reply.ok ? std::string("读到的镜像内容不合格") : errorText(reply);
    view.entries.clear();
    view.format.clear();
    view.formatName.clear();
    view.summary.clear();
    view.sectorsPerTrack = 0;
    view.writable = false;
    view.subdirectories = false;
    view.readOnlyReason.clear();
    view.drive = -1;
    view.undoDepth = 0;
  }
  notifySubscribers();
}

void FileManagerController::previewFile(const contracts::FileTreeNodeView& node) {
  auto& view = listingView_;
  view.name = node.name;
  view.loading = false;
  view.failed = false;
  view.message.clear();
  view.subdirectories = false;
  view.writable = false;
  view.readOnlyReason.clear();
  view.drive = -1;
  view.undoDepth = 0;
  if (view.kind == "unsupported") {
    const auto extension = extensionOf(node.name);
    view.failed = true;
    view.message = extension.empty() ? std::string("不支持的文件类型")
                                     : "不支持的文件类型（." + extension + "）";
    view.entries.clear();
    return;
  }
  view.entries = {
      {node.name, false, upperExtension(node.name), entrySizeText(node.size, false), {}, false}};
}

std::string FileManagerController::listingSummary() const {
  const auto& view = listingView_;
  if (!view.shown || view.kind != "floppy" || view.failed || view.loading ||
      view.formatName.empty())
    return {};
  std::string text = view.formatName;
  if (view.sectorsPerTrack > 0) text += " · 每道 " + std::to_string(view.sectorsPerTrack) + " 扇区";
  text += "\n容量 " + byteSizeText(view.capacity);
  text += " · 可用 " + byteSizeText(view.freeSpace);
  return text;
}

void FileManagerController::applyBlankKinds(const CoreReply& reply) {
  if (!reply.ok) return;
  auto kinds = readBlankKinds(reply.result);
  if (!kinds) return;
  blankKindList_ = std::move(*kinds);
  notifySubscribers();
}

void FileManagerController::enterFolder(const std::string& name) {
  if (!listingView_.shown) return;
  for (const auto& entry : listingView_.entries) {
    if (entry.name != name || !entry.directory) continue;
    listingView_.directory.push_back(name);
    listingView_.loading = true;
    notifySubscribers();
    loadImage();
    return;
  }
}

void FileManagerController::goUp() {
  if (!listingView_.shown || listingView_.directory.empty()) return;
  listingView_.directory.pop_back();
  listingView_.loading = true;
  notifySubscribers();
  loadImage();
}

}  // namespace velbra::win32::logic
