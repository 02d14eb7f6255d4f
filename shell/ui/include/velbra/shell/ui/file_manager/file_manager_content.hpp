#pragma once
// The media library's dialog content: the library's folder tree on the left and, on demand, a
// side pane with what the file chosen in the tree holds (the entries of a disk image's folder,
// or one row describing any other file). It reads and drives only the FileManagerModel and
// starts drags through the FileManagerDragHost. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumet/ui/menu.hpp"
#include "lumet/ui/widget.hpp"
#include "velbra/shell/contracts/file_manager_drag.hpp"
#include "velbra/shell/contracts/file_manager_model.hpp"

namespace lumet::ui {
class Button;
class ContextMenu;
class FileTable;
class HintBubble;
class Label;
class ScrollArea;
class SplitView;
class State;
class Tree;
}  // namespace lumet::ui

namespace velbra::win32::ui {

class FileManagerContent : public lumet::ui::Widget {
 public:
  FileManagerContent(contracts::FileManagerModel& model, contracts::FileManagerDragHost& dragHost);
  ~FileManagerContent() override;

  // Called at once with the current title, then whenever it changes.
  void setOnTitleChanged(std::function<void(const std::string&)> onTitleChanged);
  void focusTree();
  // The handle and side pane's width while the pane is open, else 0.
  double sidePaneWidth() const;
  // Asks the window to change its width by the signed DIPs; true when it did.
  std::function<bool(double)> onWidthChangeRequest;

  void toggleSidePane();
  void refresh();

  // Menus and keys of both panes.
  void showTreeMenu(const std::string& path, lumet::ui::Point at);
  void showListMenu(const std::vector<std::string>& names, lumet::ui::Point at);
  bool onTreeKey(const lumet::ui::KeyEvent& e);
  bool onListKey(const lumet::ui::KeyEvent& e);
  void commandCopy();
  void commandCut();
  void commandPaste();
  void commandDelete();
  void commandRename();
  void commandNewFolder();
  void commandUndo();

  // Drags started by the view, and the window's drop target (points in the view's DIPs;
  // outside files come as their full paths).
  void startDrag(const std::vector<std::string>& names);
  void startTreeDrag(const std::string& path);
  bool dragOver(bool internal, lumet::ui::Point at);
  void dropEntries(lumet::ui::Point at);
  void dropFiles(lumet::ui::Point at, const std::vector<std::string>& paths);
  void clearDropTarget();

  const std::string& title() const { return title_; }
  bool sidePaneOpen() const { return sidePaneOpen_; }
  const std::string& selectedPath() const { return selectedPath_; }
  lumet::ui::Tree& tree() const { return *tree_; }
  lumet::ui::FileTable& table() const { return *table_; }
  lumet::ui::ContextMenu& contextMenu() const { return *menu_; }
  lumet::ui::SplitView& splitView() const { return *split_; }
  lumet::ui::Button& chooseButton() const { return *chooseButton_; }
  lumet::ui::Button& sidePaneButton() const { return *sideButton_; }
  lumet::ui::State& treeMessage() const { return *treeMessage_; }
  lumet::ui::State& listMessage() const { return *listMessage_; }
  lumet::ui::ScrollArea& tableArea() const { return *tableArea_; }
  lumet::ui::ScrollArea& treeArea() const { return *treeArea_; }
  lumet::ui::HintBubble* hintBubble() const { return hint_.get(); }

  lumet::ui::Size measure(const lumet::ui::Size& available) override;
  lumet::ui::Size minimumSize() override;
  void layout(const lumet::ui::Rect& rect) override;
  bool onKeyDown(const lumet::ui::KeyEvent& e) override;

 private:
  struct EntryDragRecord {
    std::uint64_t dragId = 0;
    std::string image;
    std::vector<std::string> directory;
    std::vector<std::string> names;
  };

  void rebuildTree();
  void rebuildList(const contracts::FileListingView& previous);
  void applyPendingTreeRename();
  void applyPendingListRename();
  void onTreeActivate(const std::string& id);
  void onTreeCleared();
  void onListActivate(const std::string& name);
  void runTreeCommand(const std::string& id, const std::string& path, const std::string& folder);
  void runListCommand(const std::string& id);
  void newTreeFolder(const std::string& folder);
  void copyFullPath(const std::string& path);
  bool canModify(const lumet::ui::Rect& hintAt);
  lumet::ui::Rect hintRect() const;
  void showHint(const lumet::ui::Rect& at, const std::string& text);
  void openMenu(lumet::ui::Point at, std::vector<lumet::ui::MenuItem> items,
                std::function<void(FileManagerContent&, const std::string&)> command);

  bool isDiskListing() const;
  bool showsSelection() const;
  bool writable() const;
  bool settled() const;  // present, showing the selection, neither failed nor loading
  std::vector<std::string> selectedNames() const;
  const contracts::FileTreeNodeView* node(const std::string& path) const;
  const contracts::FileEntryView* entry(const std::string& name) const;
  std::string folderForNewItems(const std::string& path) const;
  bool overTree(lumet::ui::Point at) const;
  bool acceptsTreeMove(const std::string& dragged, const std::string& target) const;
  std::optional<std::string> listDropTarget(lumet::ui::Point at, bool internal) const;
  // Where entries dragged over the tree would go: another floppy image, or a folder.
  std::optional<std::string> entryTreeTarget(lumet::ui::Point at) const;

  contracts::FileManagerModel& model_;
  contracts::FileManagerDragHost& dragHost_;
  std::shared_ptr<bool> alive_;
  std::function<void()> unsubscribe_;

  contracts::FileManagerView view_;
  contracts::FileListingView listing_;
  bool viewRead_ = false;
  std::string selectedPath_;
  bool listShowedSelection_ = false;
  bool expandPending_ = false;
  std::string pendingTreeRename_;
  std::string pendingListRename_;
  bool sidePaneOpen_ = false;
  std::string title_;
  std::function<void(const std::string&)> onTitleChanged_;

  std::uint64_t dragCounter_ = 0;
  std::optional<EntryDragRecord> entryDrag_;
  std::optional<std::string> treeDragOrigin_;
  bool hintShown_ = false;

  lumet::ui::SplitView* split_ = nullptr;
  lumet::ui::Label* treeTitle_ = nullptr;
  lumet::ui::Button* chooseButton_ = nullptr;
  lumet::ui::Button* collapseButton_ = nullptr;
  lumet::ui::Button* sideButton_ = nullptr;
  lumet::ui::ScrollArea* treeArea_ = nullptr;
  lumet::ui::Tree* tree_ = nullptr;
  lumet::ui::State* treeMessage_ = nullptr;
  lumet::ui::ScrollArea* tableArea_ = nullptr;
  lumet::ui::FileTable* table_ = nullptr;
  lumet::ui::State* listMessage_ = nullptr;
  lumet::ui::ContextMenu* menu_ = nullptr;
  std::unique_ptr<lumet::ui::HintBubble> hint_;
};

}  // namespace velbra::win32::ui
