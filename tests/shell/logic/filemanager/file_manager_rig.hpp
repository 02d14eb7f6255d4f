#pragma once
// The media library's controller over the scripted core and a fake shell, with a question that
// answers as the test says and a dropped-files service that records what it was given.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell_kit/fake_shell_api.hpp"
#include "shell_kit/scripted_core.hpp"
#include "velbra/shell/contracts/confirmation.hpp"
#include "velbra/shell/contracts/dropped_files.hpp"
#include "velbra/shell/logic/filemanager/file_manager_controller.hpp"

namespace velbra::tests::filemanager {

using nlohmann::json;
using testsupport::FakeShellApi;
using testsupport::ScriptedCore;
using win32::contracts::FileTreeMode;

struct Question {
  std::string title;
  std::string text;
  bool operator==(const Question&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Question& q) {
  return out << q.title << " / " << q.text;
}

class FakeConfirmation final : public win32::contracts::Confirmation {
 public:
  bool ask(const std::string& title, const std::string& text) override {
    asked.push_back({title, text});
    return answer;
  }
  std::vector<Question> asked;
  bool answer = true;
};

class RecordingDroppedFiles final : public win32::contracts::DroppedFilesService {
 public:
  std::vector<win32::contracts::DroppedFile> add(const std::vector<std::string>& paths) override {
    added.push_back(paths);
    std::vector<win32::contracts::DroppedFile> out;
    if (refuse) return out;
    for (const auto& path : paths) {
      kept[next] = path;
      out.push_back({next++, path.substr(path.rfind('/') + 1)});
    }
    return out;
  }
  std::optional<std::string> pathOf(std::uint64_t id) const override {
    const auto it = kept.find(id);
    if (it == kept.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::vector<std::string>> added;
  std::map<std::uint64_t, std::string> kept;
  std::uint64_t next = 1;
  bool refuse = false;  // hands back no records
};

// A tree node as the core sends it.
inline json treeNode(const std::string& path, const std::string& kind, std::uint64_t size = 0) {
  const auto slash = path.rfind('/');
  return {{"path", path},
          {"name", slash == std::string::npos ? path : path.substr(slash + 1)},
          {"directory", kind == "folder"},
          {"kind", kind},
          {"size", size},
          {"formatName", ""}};
}

inline json treeResult(const std::vector<json>& nodes, const std::string& root = "/media",
                       bool available = true) {
  return {{"root", root}, {"available", available}, {"nodes", nodes}};
}

// A listing entry as the core sends it.
inline json listEntry(const std::string& name, bool directory = false, std::uint64_t size = 0) {
  return {{"name", name},   {"directory", directory},   {"type", directory ? "文件夹" : "A"},
          {"size", size},   {"sizeIsAllocated", false}, {"modified", ""},
          {"locked", false}};
}

inline json listResult(const std::vector<json>& entries, std::int64_t undoDepth = 0) {
  return {{"fileSystem",
           {{"format", "appledos33"},
            {"formatName", "Apple DOS 3.3"},
            {"writable", true},
            {"subdirectories", false},
            {"sectorsPerTrack", 16}}},
          {"capacity", 143360},
          {"freeSpace", 116736},
          {"entries", entries},
          {"drive", nullptr},
          {"readOnlyReason", nullptr},
          {"undoDepth", undoDepth}};
}

struct Rig {
  Rig() = default;

  // Attaches and answers the start-up: the root opens, no blank kinds yet, and the root folder
  // lists `rootNodes`.
  void attachReady(const std::vector<json>& rootNodes) {
    detach = controller.attach(shell);
    ASSERT_TRUE(core.answer("filemanager.openRoot", ScriptedCore::ok({{"root", "/media"}})));
    ASSERT_TRUE(core.answer("filemanager.tree", ScriptedCore::ok(treeResult(rootNodes))));
    ASSERT_EQ(controller.view().mode, FileTreeMode::ready);
  }
  // Opens a floppy image of the tree and answers its listing.
  void showImage(const std::string& path, const std::vector<json>& entries) {
    controller.openImage(path);
    ASSERT_TRUE(core.answer("filemanager.list", ScriptedCore::ok(listResult(entries))));
    ASSERT_FALSE(controller.listing().loading);
  }
  // The params of the newest request of that method.
  json lastParams(const std::string& method) const {
    for (auto it = core.sent.rbegin(); it != core.sent.rend(); ++it)
      if (it->method == method) return it->params;
    ADD_FAILURE() << "no request " << method;
    return nullptr;
  }
  std::vector<std::string> pathsShown() {
    std::vector<std::string> paths;
    for (const auto& node : controller.view().nodes) paths.push_back(node.path);
    return paths;
  }

  ScriptedCore core;
  FakeShellApi shell;
  FakeConfirmation confirmation;
  RecordingDroppedFiles dropped;
  win32::logic::FileManagerController controller{core, core, dropped, confirmation};
  std::function<void()> detach;
};

}  // namespace velbra::tests::filemanager
