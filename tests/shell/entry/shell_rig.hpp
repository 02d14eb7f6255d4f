#pragma once
// Fakes of the services the shell's request handlers use, and a rig that registers every handler
// set on one router, as the composition root does, so tests call methods as controllers do.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velbra/shell/contracts/app_updater.hpp"
#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/directory_opener.hpp"
#include "velbra/shell/contracts/dropped_files.hpp"
#include "velbra/shell/contracts/error_logger.hpp"
#include "velbra/shell/contracts/file_dialog.hpp"
#include "velbra/shell/contracts/help_viewer.hpp"
#include "velbra/shell/contracts/recent_cartridges.hpp"
#include "velbra/shell/contracts/rom_archive.hpp"
#include "velbra/shell/contracts/shell_state.hpp"
#include "velbra/shell/contracts/skill_package.hpp"
#include "velbra/shell/entry/main_request_router.hpp"

namespace velbra::tests::shellrequests {

using nlohmann::json;
using win32::contracts::CoreReply;
using win32::contracts::CoreStatus;
using win32::contracts::ReplyFunction;

// Holds every request until the test answers it, oldest first, as the real gateway answers later.
class FakeGateway final : public win32::contracts::CoreGateway {
 public:
  struct Sent {
    std::string method;
    json params;
    ReplyFunction reply;
  };

  void start() override {}
  void stop() override {}
  CoreStatus status() const override { return current; }
  void request(std::string method, json params, ReplyFunction reply) override {
    if (onRequest) onRequest(method);
    sent.push_back({std::move(method), std::move(params), std::move(reply)});
    ++total;
  }
  void sendInput(json) override {}
  win32::contracts::Unsubscribe onEvent(
      std::function<void(const std::string&, const json&)> handler) override {
    const int id = nextId++;
    eventSubscribers[id] = std::move(handler);
    return [this, id] { eventSubscribers.erase(id); };
  }
  win32::contracts::Unsubscribe onStatusChange(
      std::function<void(const CoreStatus&)> handler) override {
    const int id = nextId++;
    statusSubscribers[id] = std::move(handler);
    return [this, id] { statusSubscribers.erase(id); };
  }

  // Answers the oldest request, which must be of this method with these params (when given).
  void answer(const std::string& method, CoreReply reply,
              const std::optional<json>& params = std::nullopt) {
    ASSERT_FALSE(sent.empty()) << "no request waits for " << method;
    Sent oldest = std::move(sent.front());
    sent.pop_front();
    ASSERT_EQ(oldest.method, method);
    if (params) {
      EXPECT_EQ(oldest.params, *params) << method;
    }
    oldest.reply(std::move(reply));
  }
  void succeed(const std::string& method, json result = json::object(),
               const std::optional<json>& params = std::nullopt) {
    answer(method, {true, std::move(result), {}, {}}, params);
  }
  void fail(const std::string& method, const std::string& code, const std::string& message) {
    answer(method, {false, nullptr, code, message});
  }
  void setStatus(std::int32_t state) {
    current.state = state;
    auto copy = statusSubscribers;
    for (auto& [id, handler] : copy) handler(current);
  }
  void publish(const std::string& name, const json& data) {
    auto copy = eventSubscribers;
    for (auto& [id, handler] : copy) handler(name, data);
  }

  std::deque<Sent> sent;
  int total = 0;
  std::function<void(const std::string&)> onRequest;  // sees each request as it is made
  CoreStatus current;
  int nextId = 1;
  std::map<int, std::function<void(const std::string&, const json&)>> eventSubscribers;
  std::map<int, std::function<void(const CoreStatus&)>> statusSubscribers;
};

class FakeFileDialog final : public win32::contracts::FileDialog {
 public:
  std::optional<std::string> openFile(const win32::contracts::FileDialogRequest& request) override {
    opened.push_back(request);
    return choice;
  }
  std::optional<std::string> pickFolder(
      const win32::contracts::FolderDialogRequest& request) override {
    folders.push_back(request);
    return choice;
  }
  std::optional<std::string> saveFile(const win32::contracts::FileDialogRequest& request) override {
    saved.push_back(request);
    return choice;
  }
  std::size_t shown() const { return opened.size() + folders.size() + saved.size(); }

  std::optional<std::string> choice;  // nothing: the user cancels
  std::vector<win32::contracts::FileDialogRequest> opened;
  std::vector<win32::contracts::FolderDialogRequest> folders;
  std::vector<win32::contracts::FileDialogRequest> saved;
};

class FakeDroppedFiles final : public win32::contracts::DroppedFilesService {
 public:
  std::vector<win32::contracts::DroppedFile> add(const std::vector<std::string>& list) override {
    std::vector<win32::contracts::DroppedFile> out;
    for (const auto& path : list) {
      paths[next] = path;
      out.push_back({next++, path});
    }
    return out;
  }
  std::optional<std::string> pathOf(std::uint64_t id) const override {
    ++lookups;
    const auto found = paths.find(id);
    if (found == paths.end()) return std::nullopt;
    return found->second;
  }
  std::map<std::uint64_t, std::string> paths;
  std::uint64_t next = 1;
  mutable int lookups = 0;
};

// Keeps .nes paths only, newest first, with ids handed out on first sight.
class FakeRecentCartridges final : public win32::contracts::RecentCartridgesService {
 public:
  std::vector<win32::contracts::RecentCartridge> list() override {
    failIfBroken();
    std::vector<win32::contracts::RecentCartridge> out;
    for (const auto& path : paths) out.push_back({idFor(path), path.substr(path.rfind('/') + 1)});
    return out;
  }
  void remember(const std::string& path) override {
    failIfBroken();
    log.push_back("remember " + path);
    if (path.size() < 4 || path.substr(path.size() - 4) != ".nes") return;
    std::erase(paths, path);
    paths.insert(paths.begin(), path);
  }
  void forget(const std::string& path) override {
    log.push_back("forget " + path);
    std::erase(paths, path);
  }
  std::optional<std::string> pathOf(std::uint64_t id) override {
    failIfBroken();
    for (const auto& path : paths) {
      if (idFor(path) == id) return path;
    }
    return std::nullopt;
  }
  void flush() override {}
  std::uint64_t idFor(const std::string& path) {
    auto [it, added] = ids.try_emplace(path, ids.size() + 1);
    return it->second;
  }

  void failIfBroken() const {
    if (broken) throw std::runtime_error("最近打开的清单读不出来");
  }

  std::vector<std::string> paths;
  std::vector<std::string> log;
  std::map<std::string, std::uint64_t> ids;
  bool broken = false;
};

class FakeShellState final : public win32::contracts::ShellStateService {
 public:
  const win32::contracts::ShellState& state() const override {
    if (broken) throw std::runtime_error("外壳状态读不出来");
    return current;
  }
  void save(const win32::contracts::ShellState& state) override { current = state; }
  void setReleaseNotesVersion(const std::string& version) override {
    current.releaseNotesVersion = version;
  }
  void setFileManagerRoot(const std::optional<std::string>& root) override {
    current.fileManagerRoot = root;
    ++rootWrites;
  }
  void flush() override {}
  win32::contracts::ShellState current;
  int rootWrites = 0;
  bool broken = false;
};

class FakeSkillPackage final : public win32::contracts::SkillPackage {
 public:
  bool available() const override { return present; }
  std::string defaultFileName() const override { return "velbra-emulator.zip"; }
  std::string saveTo(const std::string& path) override {
    writes.push_back(path);
    return failure;
  }
  bool present = true;
  std::string failure;
  std::vector<std::string> writes;
};

class FakeDirectory final : public win32::contracts::OpenableDirectory {
 public:
  std::string open() override {
    ++opens;
    return failure;
  }
  int opens = 0;
  std::string failure;
};

class FakeOpener final : public win32::contracts::DirectoryOpener {
 public:
  std::string openDirectory(const std::string& folder) override {
    calls.push_back("openDirectory " + folder);
    return failure;
  }
  std::string revealFile(const std::string& file) override {
    calls.push_back("revealFile " + file);
    return failure;
  }
  std::string openFile(const std::string& file) override {
    calls.push_back("openFile " + file);
    return failure;
  }
  std::vector<std::string> calls;
  std::string failure;
};

class FakeHelpViewer final : public win32::contracts::HelpViewer {
 public:
  std::string open(const std::optional<std::string>& page) override {
    pages.push_back(page.value_or("<start>"));
    return failure;
  }
  std::vector<std::string> pages;
  std::string failure;
};

class FakeUpdater final : public win32::contracts::AppUpdater {
 public:
  win32::contracts::UpdateStatus status() const override { return current; }
  win32::contracts::UpdateStatus check() override {
    ++checks;
    if (current.state == "idle") current = {"checking", {}, {}, {}};
    return current;
  }
  bool install() override {
    ++installs;
    return current.state == "ready";
  }
  win32::contracts::Unsubscribe subscribe(
      std::function<void(const win32::contracts::UpdateStatus&)>) override {
    return [] {};
  }
  win32::contracts::UpdateStatus current;
  int checks = 0;
  int installs = 0;
};

// Results come when the test finishes the download; a start while one runs is refused at once.
class FakeRomArchive final : public win32::contracts::RomArchiveSource {
 public:
  void start(std::function<void(const win32::contracts::RomArchiveResult&)> done) override {
    if (pending) {
      log.push_back("refused");
      done({false, "已有一次下载在进行", {}});
      return;
    }
    log.push_back("start");
    pending = std::move(done);
  }
  win32::contracts::Unsubscribe subscribeProgress(std::function<void(double)>) override {
    return [] {};
  }
  void discard() override { log.push_back("discard"); }
  void finish(const win32::contracts::RomArchiveResult& result) {
    auto done = std::move(pending);
    pending = nullptr;
    done(result);
  }
  std::function<void(const win32::contracts::RomArchiveResult&)> pending;
  std::vector<std::string> log;
};

class FakeErrorLogger final : public win32::contracts::ErrorLogger {
 public:
  void report(const win32::contracts::ErrorEntry& entry) override { entries.push_back(entry); }
  std::vector<win32::contracts::ErrorEntry> entries;
};

// The replies one request received: exactly one is the rule.
struct Replies {
  std::vector<CoreReply> received;
  const CoreReply& only() const {
    EXPECT_EQ(received.size(), 1u);
    static const CoreReply none;
    return received.empty() ? none : received.back();
  }
};

class ShellRig {
 public:
  ShellRig();

  // Calls the method through the router; the replies collect in the returned holder.
  std::shared_ptr<Replies> call(const std::string& method, json params = json::object());

  FakeGateway gateway;
  FakeFileDialog dialog;
  FakeDroppedFiles dropped;
  FakeRecentCartridges recent;
  FakeShellState shellState;
  FakeSkillPackage skill;
  FakeDirectory romDirectory;
  FakeDirectory logDirectory;
  FakeOpener opener;
  FakeHelpViewer help;
  FakeUpdater updater;
  FakeRomArchive romArchive;
  FakeErrorLogger errors;
  win32::entry::MainRequestRouter router{gateway, errors};
};

// Expectations on a reply.
void expectSuccess(const CoreReply& reply, const json& result);
void expectError(const CoreReply& reply, const std::string& code, const std::string& message);

// A file dialog's request as JSON, so that one comparison shows all of it.
json dialogJson(const win32::contracts::FileDialogRequest& request);
json filter(const std::string& name, const std::vector<std::string>& extensions);
json dialog(const std::string& title, const std::vector<json>& filters, const std::string& purpose,
            json directory = nullptr, json defaultName = nullptr);

// One bad-parameter case: the method, its params and the reader's text after the prefix.
struct BadParams {
  const char* method;
  json params;
  const char* text;
};

// Each case answers core.invalidParams with the text, before any dialog, lookup or core request.
void expectRefused(const std::vector<BadParams>& cases);

}  // namespace velbra::tests::shellrequests
