// The controller's skeleton: attaching, the start-up request, the two request functions, the
// core's events and status, listeners and notices.

#include "velbra/shell/logic/filemanager/file_manager_controller.hpp"

#include <utility>

#include "velbra/shell/logic/filemanager/file_manager_texts.hpp"

namespace velbra::win32::logic {

using contracts::CoreReply;
using contracts::CoreStatus;
using nlohmann::json;

FileManagerController::FileManagerController(contracts::RequestBroker& broker,
                                             contracts::CoreGateway& gateway,
                                             contracts::DroppedFilesService& dropped,
                                             contracts::Confirmation& confirmation)
    : droppedFiles_(dropped), confirmation_(confirmation), frame_(broker, gateway) {}

// The frame marks the controller dead and drops its subscriptions before anything else goes.
FileManagerController::~FileManagerController() = default;

std::function<void()> FileManagerController::attach(contracts::ShellApi& shell) {
  frame_.attach(
      shell, {[this](const std::string& name, const json& payload) { handleEvent(name, payload); },
              [this](const CoreStatus& status) { handleStatus(status); },
              [this] {
                // Replies still on their way belong to the earlier attachment.
                ++treeGeneration_;
                ++imageGeneration_;
              }});
  start();
  return frame_.detachFunction();
}

void FileManagerController::ask(std::string method, json params, contracts::ReplyFunction onReply) {
  frame_.ask(std::move(method), std::move(params), std::move(onReply));
}

void FileManagerController::operate(std::string method, json params, ResultFunction onResult) {
  if (!attached()) return;
  ask(std::move(method), std::move(params),
      [this, onResult = std::move(onResult)](CoreReply reply) {
        if (!reply.ok) {
          reportError(errorText(reply));
          return;
        }
        if (onResult) onResult(reply.result);
      });
}

void FileManagerController::start() {
  if (!attached()) return;
  const auto generation = ++treeGeneration_;
  folderChildren_.clear();
  folderRequests_.clear();
  ask("filemanager.openRoot", json::object(), [this, generation](CoreReply reply) {
    if (reply.ok) {
      ask("filemanager.blankKinds", json::object(),
          [this](CoreReply kinds) { applyBlankKinds(kinds); });
      // A root request issued since (a newly chosen root) already covers the tree.
      if (generation == treeGeneration_ && !folderRequests_.count("")) loadFolder("");
      return;
    }
    if (generation != treeGeneration_) return;
    mode_ = contracts::FileTreeMode::failed;
    message_ = errorText(reply);
    root_.clear();
    nodes_.clear();
    notifySubscribers();
  });
}

void FileManagerController::handleStatus(const CoreStatus& status) {
  if (status.state == CoreStatus::running) {
    start();
    return;
  }
  // Everything the core said is forgotten; replies to user actions still count.
  ++treeGeneration_;
  ++imageGeneration_;
  mode_ = contracts::FileTreeMode::pending;
  message_.clear();
  root_.clear();
  nodes_.clear();
  folderChildren_.clear();
  folderRequests_.clear();
  resetListing();
  blankKindList_.clear();
  emptyClipboards();
  pendingOpenPath_.clear();
  notifySubscribers();
}

void FileManagerController::handleEvent(const std::string& name, const json& payload) {
  if (name == "filemanager.treeChanged") {
    refreshTree();
  } else if (name == "filemanager.imageChanged") {
    std::string image;
    if (payload.is_object()) {
      const auto it = payload.find("image");
      if (it != payload.end() && it->is_string()) image = it->get<std::string>();
    }
    if (listingView_.shown && image == listingView_.image) loadImage();
  } else if (name == "media.changed") {
    // The shown image may have been inserted, ejected or write-protected.
    if (listingView_.shown) loadImage();
  }
}

std::function<void()> FileManagerController::subscribe(std::function<void()> changed) {
  return frame_.subscribe(std::move(changed));
}

void FileManagerController::notifySubscribers() {
  frame_.notifySubscribers();
}

void FileManagerController::reportError(const std::string& text) {
  frame_.reportError(text);
}

void FileManagerController::refuseDrop(const std::string& reason) {
  frame_.notify("拖入的文件没有导入：" + reason, contracts::kNoticeWarning);
}

void FileManagerController::reportDone(const std::string& text) {
  frame_.reportSuccess(text);
}

const contracts::FileTreeNodeView* FileManagerController::lookupNode(
    const std::string& path) const {
  for (const auto& node : nodes_)
    if (node.path == path) return &node;
  return nullptr;
}

contracts::FileManagerView FileManagerController::view() {
  return {mode_, message_, root_, nodes_};
}

contracts::FileListingView FileManagerController::listing() {
  return listingView_;
}

std::vector<contracts::BlankImageKind> FileManagerController::blankKinds() {
  return blankKindList_;
}

void FileManagerController::emptyClipboards() {
  entryClipboard_ = {};
  itemClipboard_ = {};
}

}  // namespace velbra::win32::logic
