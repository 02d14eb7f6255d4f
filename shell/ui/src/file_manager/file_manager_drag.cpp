// Drags out of the file manager and drops onto it: entries of the shown image, tree items and
// files from outside the program.
#include <algorithm>

#include "lumet/ui/file_table.hpp"
#include "lumet/ui/scroll_area.hpp"
#include "lumet/ui/tree.hpp"
#include "src/file_manager/file_manager_parts.hpp"
#include "velbra/shell/ui/file_manager/file_kinds.hpp"
#include "velbra/shell/ui/file_manager/file_manager_content.hpp"

namespace velbra::win32::ui {

using lumet::ui::Point;

void FileManagerContent::startDrag(const std::vector<std::string>& selected) {
  std::vector<std::string> names = selected;
  std::erase(names, std::string(kParentRowName));
  if (names.empty() || !isDiskListing() || !showsSelection()) return;
  EntryDragRecord record{++dragCounter_, listing_.image, listing_.directory, names};
  const std::weak_ptr<bool> alive = alive_;
  model_.exportEntries(names, [this, alive, record](std::vector<contracts::DiskExportItem> items) {
    auto token = alive.lock();
    if (!token || !*token || items.empty()) return;
    entryDrag_ = record;
    dragHost_.dragEntries(items, record.dragId);
    if (!*token) return;  // the drag loop outlived the view
    entryDrag_.reset();
    clearDropTarget();
  });
}

void FileManagerContent::startTreeDrag(const std::string& path) {
  if (!node(path) || view_.root.empty()) return;
  treeDragOrigin_ = path;
  const std::weak_ptr<bool> alive = alive_;
  dragHost_.dragFiles({joinRootPath(view_.root, path)}, ++dragCounter_);
  if (auto token = alive.lock(); !token || !*token) return;
  treeDragOrigin_.reset();
  clearDropTarget();
}

bool FileManagerContent::overTree(Point at) const {
  return view_.mode == contracts::FileTreeMode::ready &&
         lumet::ui::rectContains(treeArea_->bounds(), at) &&
         lumet::ui::rectContains(tree_->bounds(), at);
}

bool FileManagerContent::acceptsTreeMove(const std::string& dragged,
                                         const std::string& target) const {
  // Where the item already lies is no move, for a folder as for a file.
  const std::size_t slash = dragged.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : dragged.substr(0, slash);
  if (target == dragged || target == parent) return false;
  return !target.starts_with(dragged + "/");
}

std::optional<std::string> FileManagerContent::listDropTarget(Point at, bool internal) const {
  if (!sidePaneOpen_ || !tableArea_->visible() ||
      !lumet::ui::rectContains(tableArea_->bounds(), at)) {
    return std::nullopt;
  }
  if (!isDiskListing() || !settled() || (internal && !entryDrag_)) return std::nullopt;
  std::string target;
  if (const std::optional<std::string> name = table_->nameAt(at); name && *name != kParentRowName) {
    if (const contracts::FileEntryView* e = entry(*name); e && e->directory) target = *name;
  }
  if (internal) {
    if (target.empty()) return std::nullopt;
    if (std::find(entryDrag_->names.begin(), entryDrag_->names.end(), target) !=
        entryDrag_->names.end()) {
      return std::nullopt;
    }
  }
  return target;
}

std::optional<std::string> FileManagerContent::entryTreeTarget(Point at) const {
  if (!entryDrag_ || !overTree(at)) return std::nullopt;
  // Another image takes a copy; any other row stands for its folder, which takes the files.
  const std::string row = tree_->rowIdAt(at);
  if (const contracts::FileTreeNodeView* n = node(row); n && !n->directory && n->kind == "floppy") {
    if (row == entryDrag_->image) return std::nullopt;
    return row;
  }
  return tree_->idAt(at);
}

bool FileManagerContent::dragOver(bool internal, Point at) {
  if (internal && entryDrag_ && overTree(at)) {
    table_->setHighlightedName("");
    const std::optional<std::string> target = entryTreeTarget(at);
    tree_->setHighlightedId(target.value_or(std::string()));
    return target.has_value();
  }
  if (internal && treeDragOrigin_) {
    table_->setHighlightedName("");
    if (overTree(at)) {
      const std::string target = tree_->idAt(at);
      const bool accepted = acceptsTreeMove(*treeDragOrigin_, target);
      tree_->setHighlightedId(accepted ? target : std::string());
      return accepted;
    }
    tree_->setHighlightedId("");
    return false;
  }
  if (!internal && overTree(at)) {
    table_->setHighlightedName("");
    tree_->setHighlightedId(tree_->idAt(at));
    return true;
  }
  tree_->setHighlightedId("");
  const std::optional<std::string> target = listDropTarget(at, internal);
  if (!target) {
    table_->setHighlightedName("");
    return false;
  }
  if (writable()) {
    table_->setHighlightedName(*target);
    return true;
  }
  table_->setHighlightedName("");
  if (!hintShown_) {
    hintShown_ = true;
    showHint({at.x, at.y, 1, 1},
             listing_.readOnlyReason.empty() ? kCannotModify : listing_.readOnlyReason);
  }
  return false;
}

void FileManagerContent::dropEntries(Point at) {
  if (treeDragOrigin_) {
    const bool over = overTree(at);
    const std::string target = over ? tree_->idAt(at) : std::string();
    const std::string dragged = *treeDragOrigin_;
    clearDropTarget();
    if (over && acceptsTreeMove(dragged, target)) model_.moveItems({dragged}, target);
    return;
  }
  const std::optional<EntryDragRecord> record = entryDrag_;
  if (record && overTree(at)) {
    const std::optional<std::string> target = entryTreeTarget(at);
    clearDropTarget();
    if (target && record->image == listing_.image && record->directory == listing_.directory) {
      model_.dropEntriesOn(record->names, *target);
    }
    return;
  }
  const std::optional<std::string> target = listDropTarget(at, true);
  clearDropTarget();
  if (target && record && writable() && record->image == listing_.image &&
      record->directory == listing_.directory) {
    model_.moveEntries(record->names, *target);
  }
}

void FileManagerContent::dropFiles(Point at, const std::vector<std::string>& paths) {
  if (overTree(at)) {
    const std::string folder = tree_->idAt(at);
    clearDropTarget();
    if (!paths.empty()) model_.copyInPaths(paths, folder);
    return;
  }
  const std::optional<std::string> target = listDropTarget(at, false);
  clearDropTarget();
  if (!target || paths.empty()) return;
  if (writable()) {
    model_.importPaths(paths, *target);
    return;
  }
  // The hover's hint is gone by the time of the drop (or never came, when the files arrive
  // without a hover): the drop itself says why nothing was imported.
  model_.refuseDrop(listing_.readOnlyReason.empty() ? kCannotModify : listing_.readOnlyReason);
}

void FileManagerContent::clearDropTarget() {
  table_->setHighlightedName("");
  tree_->setHighlightedId("");
  hintShown_ = false;
}

}  // namespace velbra::win32::ui
