#pragma once
// The media library's controller: the folder tree of the library on the host, loaded folder by
// folder and kept current from the core's change events; the one item shown beside it (a folder
// listed inside a floppy image, or a preview of any other file); the operations on host items and
// on image entries, with their two internal clipboards. Every action becomes a request to the
// core's file manager or to the shell's own handlers; replies are read strictly.
//
// Where each half lives: the skeleton (attach, start-up, events, status, listeners) in
// file_manager_controller.cpp, the tree and host items in file_manager_tree.cpp, the shown
// item's listing in file_manager_listing.cpp, the entry operations in file_manager_entries.cpp.
// UI thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velbra/shell/contracts/confirmation.hpp"
#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/dropped_files.hpp"
#include "velbra/shell/contracts/file_manager_model.hpp"
#include "velbra/shell/contracts/request_broker.hpp"
#include "velbra/shell/contracts/shell_api.hpp"
#include "velbra/shell/logic/controller_frame.hpp"

namespace velbra::win32::logic {

// Entries inside a disk image put aside for paste.
struct EntryClipboard {
  bool has = false;
  bool cut = false;
  std::string image;                              // the image they come from
  std::vector<std::vector<std::string>> entries;  // names from the image's root down
};

// Host files and folders put aside for paste.
struct ItemClipboard {
  bool has = false;
  bool cut = false;
  std::vector<std::string> paths;
};

class FileManagerController final : public contracts::FileManagerModel {
 public:
  FileManagerController(contracts::RequestBroker& broker, contracts::CoreGateway& gateway,
                        contracts::DroppedFilesService& dropped,
                        contracts::Confirmation& confirmation);
  ~FileManagerController() override;
  FileManagerController(const FileManagerController&) = delete;
  FileManagerController& operator=(const FileManagerController&) = delete;

  // Subscribes to the core's events and status and opens the saved root; returns the detach
  // function, which the caller runs, if at all, while the controller lives.
  std::function<void()> attach(contracts::ShellApi& shell);

  contracts::FileManagerView view() override;
  contracts::FileListingView listing() override;
  std::vector<contracts::BlankImageKind> blankKinds() override;
  bool canPaste() override;
  std::vector<std::string> cutEntries() override;
  void chooseRoot() override;
  void expandFolder(const std::string& path) override;
  void openImage(const std::string& path) override;
  void enterFolder(const std::string& name) override;
  void goUp() override;
  void renameEntry(const std::string& name, const std::string& newName) override;
  void removeEntries(const std::vector<std::string>& names) override;
  void moveEntries(const std::vector<std::string>& names, const std::string& folderName) override;
  void makeFolder(std::function<void(const std::string&)> done) override;
  void undo() override;
  void cutEntriesToClipboard(const std::vector<std::string>& names) override;
  void copyEntries(const std::vector<std::string>& names) override;
  void paste() override;
  void importPaths(const std::vector<std::string>& paths, const std::string& folderName) override;
  void exportEntries(const std::vector<std::string>& names,
                     std::function<void(std::vector<contracts::DiskExportItem>)> done) override;
  void dropEntriesOn(const std::vector<std::string>& names, const std::string& path) override;
  void exportToFolder(const std::vector<std::string>& names) override;
  void createImage(const std::string& directory, const std::string& kind,
                   std::function<void(const std::string&)> done) override;
  void loadIntoDrive(const std::string& image, int drive) override;
  void revealImage(const std::string& image) override;
  void runCartridge(const std::string& file) override;
  void loadTape(const std::string& file) override;
  void openFile(const std::string& file) override;
  void renameItem(const std::string& path, const std::string& name) override;
  void removeItems(const std::vector<std::string>& paths) override;
  void moveItems(const std::vector<std::string>& paths, const std::string& target) override;
  void makeItemFolder(const std::string& directory,
                      std::function<void(const std::string&)> done) override;
  void cutItems(const std::vector<std::string>& paths) override;
  void copyItems(const std::vector<std::string>& paths) override;
  void pasteItems(const std::string& target) override;
  void copyInPaths(const std::vector<std::string>& paths, const std::string& directory) override;
  void refuseDrop(const std::string& reason) override;
  bool canPasteItems() override;
  std::vector<std::string> cutItemPaths() override;
  std::function<void()> subscribe(std::function<void()> changed) override;

 private:
  using ResultFunction = std::function<void(const nlohmann::json&)>;

  // Skeleton.
  void ask(std::string method, nlohmann::json params, contracts::ReplyFunction onReply);
  // A user action: a failure becomes an error notice; sends nothing while detached.
  void operate(std::string method, nlohmann::json params, ResultFunction onResult);
  void start();
  void handleEvent(const std::string& name, const nlohmann::json& payload);
  void handleStatus(const contracts::CoreStatus& status);
  void notifySubscribers();
  void reportError(const std::string& text);
  void reportDone(const std::string& text);
  const contracts::FileTreeNodeView* lookupNode(const std::string& path) const;
  bool attached() const { return frame_.attached(); }

  // Tree and host items.
  void loadFolder(const std::string& path);
  void applyFolder(const std::string& path, const contracts::CoreReply& reply);
  void flattenFolder(const std::string& path, std::vector<contracts::FileTreeNodeView>& out) const;
  void refreshTree();
  void reloadFolderChain(const std::string& path);
  void syncShownFile();
  void itemRelocated(const std::string& from, const std::string& to);
  void relocateMoved(const std::vector<std::string>& paths, const nlohmann::json& result);
  void forgetRemovedItems(const std::vector<std::string>& paths);
  void clipItems(const std::vector<std::string>& paths, bool cut);

  // Listing.
  void loadImage();
  void applyListing(std::uint64_t generation, const contracts::CoreReply& reply);
  void previewFile(const contracts::FileTreeNodeView& node);
  std::string listingSummary() const;
  void applyBlankKinds(const contracts::CoreReply& reply);
  void resetListing();

  // Entries.
  std::vector<std::string> entryPath(const std::string& name) const;
  nlohmann::json entryPaths(const std::vector<std::string>& names) const;
  std::string hostPath(const std::string& path) const;
  void clipEntries(const std::vector<std::string>& names, bool cut);
  // The dropped paths' ids as a JSON array; empty, with the error shown, when none were kept.
  nlohmann::json keepDropped(const std::vector<std::string>& paths);
  void finishCopyPaste(const EntryClipboard& taken);
  // The one road of a paste, a drop and a drag: entries into a folder of an image, or out of
  // their image into a host folder of the tree.
  void pasteEntriesInto(const EntryClipboard& taken, const std::string& image,
                        const std::string& imageName, const std::vector<std::string>& directory);
  void exportEntriesInto(const EntryClipboard& taken, const std::string& folder);
  void reportOutcomes(const nlohmann::json& result, const std::string& verb);
  void emptyClipboards();

  contracts::DroppedFilesService& droppedFiles_;
  contracts::Confirmation& confirmation_;
  ControllerFrame frame_;
  std::uint64_t treeGeneration_ = 0;
  std::uint64_t imageGeneration_ = 0;
  contracts::FileTreeMode mode_ = contracts::FileTreeMode::pending;
  std::string message_;
  std::string root_;
  std::vector<contracts::FileTreeNodeView> nodes_;
  std::map<std::string, std::vector<contracts::FileTreeNodeView>> folderChildren_;
  std::map<std::string, std::uint64_t> folderRequests_;
  contracts::FileListingView listingView_;
  std::vector<contracts::BlankImageKind> blankKindList_;
  EntryClipboard entryClipboard_;
  ItemClipboard itemClipboard_;
  std::string pendingOpenPath_;
};

}  // namespace velbra::win32::logic
