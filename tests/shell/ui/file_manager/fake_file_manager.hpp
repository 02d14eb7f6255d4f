#pragma once
// A FileManagerModel that hands out the records a test sets and writes down every operation
// as one line ("openImage a/b.dsk", "removeEntries X,Y"), keeping the callbacks it is given.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "velbra/shell/contracts/file_manager_model.hpp"

namespace velbra::fmtest {

namespace c = velbra::win32::contracts;

inline std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : ",") + s;
  return out;
}

class FakeFileManager : public c::FileManagerModel {
 public:
  c::FileManagerView tree;
  c::FileListingView shown;
  std::vector<c::BlankImageKind> kinds;
  bool pasteReady = false;
  bool pasteItemsReady = false;
  std::vector<std::string> cutNames;
  std::vector<std::string> cutPaths;
  std::vector<std::string> calls;
  int viewReads = 0;
  std::function<void(const std::string&)> madeFolder, madeItemFolder, madeImage;
  std::function<void(std::vector<c::DiskExportItem>)> exported;

  void changed() {
    auto copy = listeners;
    for (auto& [id, fn] : copy) fn();
  }
  std::size_t listenerCount() const { return listeners.size(); }

  c::FileManagerView view() override {
    ++viewReads;
    return tree;
  }
  c::FileListingView listing() override { return shown; }
  std::vector<c::BlankImageKind> blankKinds() override { return kinds; }
  bool canPaste() override { return pasteReady; }
  std::vector<std::string> cutEntries() override { return cutNames; }
  void chooseRoot() override { log("chooseRoot"); }
  void expandFolder(const std::string& p) override { log("expandFolder " + p); }
  void openImage(const std::string& p) override { log("openImage " + p); }
  void enterFolder(const std::string& n) override { log("enterFolder " + n); }
  void goUp() override { log("goUp"); }
  void renameEntry(const std::string& n, const std::string& to) override {
    log("renameEntry " + n + " " + to);
  }
  void removeEntries(const std::vector<std::string>& n) override {
    log("removeEntries " + joined(n));
  }
  void moveEntries(const std::vector<std::string>& n, const std::string& f) override {
    log("moveEntries " + joined(n) + " " + f);
  }
  void makeFolder(std::function<void(const std::string&)> done) override {
    log("makeFolder");
    madeFolder = std::move(done);
  }
  void undo() override { log("undo"); }
  void cutEntriesToClipboard(const std::vector<std::string>& n) override {
    log("cutEntries " + joined(n));
  }
  void copyEntries(const std::vector<std::string>& n) override { log("copyEntries " + joined(n)); }
  void paste() override { log("paste"); }
  void importPaths(const std::vector<std::string>& p, const std::string& f) override {
    log("importPaths " + joined(p) + " " + f);
  }
  void exportEntries(const std::vector<std::string>& n,
                     std::function<void(std::vector<c::DiskExportItem>)> done) override {
    log("exportEntries " + joined(n));
    exported = std::move(done);
  }
  void dropEntriesOn(const std::vector<std::string>& n, const std::string& p) override {
    log("dropEntriesOn " + joined(n) + " " + p);
  }
  void exportToFolder(const std::vector<std::string>& n) override {
    log("exportToFolder " + joined(n));
  }

  void createImage(const std::string& d, const std::string& k,
                   std::function<void(const std::string&)> done) override {
    log("createImage " + d + " " + k);
    madeImage = std::move(done);
  }
  void loadIntoDrive(const std::string& p, int drive) override {
    log("loadIntoDrive " + p + " " + std::to_string(drive));
  }
  void revealImage(const std::string& p) override { log("revealImage " + p); }
  void runCartridge(const std::string& p) override { log("runCartridge " + p); }
  void loadTape(const std::string& p) override { log("loadTape " + p); }
  void openFile(const std::string& p) override { log("openFile " + p); }
  void renameItem(const std::string& p, const std::string& n) override {
    log("renameItem " + p + " " + n);
  }
  void removeItems(const std::vector<std::string>& p) override { log("removeItems " + joined(p)); }
  void moveItems(const std::vector<std::string>& p, const std::string& t) override {
    log("moveItems " + joined(p) + " " + t);
  }
  void makeItemFolder(const std::string& d, std::function<void(const std::string&)> done) override {
    log("makeItemFolder " + d);
    madeItemFolder = std::move(done);
  }
  void cutItems(const std::vector<std::string>& p) override { log("cutItems " + joined(p)); }
  void copyItems(const std::vector<std::string>& p) override { log("copyItems " + joined(p)); }
  void pasteItems(const std::string& t) override { log("pasteItems " + t); }
  void copyInPaths(const std::vector<std::string>& p, const std::string& d) override {
    log("copyInPaths " + joined(p) + " " + d);
  }
  void refuseDrop(const std::string& reason) override { log("refuseDrop " + reason); }
  bool canPasteItems() override { return pasteItemsReady; }
  std::vector<std::string> cutItemPaths() override { return cutPaths; }
  std::function<void()> subscribe(std::function<void()> fn) override {
    const int id = next++;
    listeners[id] = std::move(fn);
    return [this, id] { listeners.erase(id); };
  }

  std::string takeCalls() {
    std::string out;
    for (const std::string& s : calls) out += (out.empty() ? "" : "; ") + s;
    calls.clear();
    return out;
  }

 private:
  void log(std::string s) { calls.push_back(std::move(s)); }
  std::map<int, std::function<void()>> listeners;
  int next = 0;
};

class FakeDragHost : public c::FileManagerDragHost {
 public:
  std::vector<std::string> calls;
  std::function<void()> during;  // runs inside the drag, as the platform's modal loop would
  void dragEntries(const std::vector<c::DiskExportItem>& items, std::uint64_t id) override {
    calls.push_back("dragEntries " + std::to_string(items.size()) + " #" + std::to_string(id));
    if (during) during();
  }
  void dragFiles(const std::vector<std::string>& paths, std::uint64_t id) override {
    calls.push_back("dragFiles " + joined(paths) + " #" + std::to_string(id));
    if (during) during();
  }
};

}  // namespace velbra::fmtest
