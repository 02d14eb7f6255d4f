#pragma once
// Stand-ins for the ROM-pack download and the yes-or-no question.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "velbra/shell/contracts/confirmation.hpp"
#include "velbra/shell/contracts/rom_archive.hpp"

namespace velbra::tests::shellmachines {

// Progress is pushed by the test; a download finishes when the test says so.
class FakeRomArchive final : public win32::contracts::RomArchiveSource {
 public:
  void start(std::function<void(const win32::contracts::RomArchiveResult&)> done) override {
    if (pending) {
      done({false, "已有一次下载在进行", {}});
      return;
    }
    ++starts;
    pending = std::move(done);
  }
  win32::contracts::Unsubscribe subscribeProgress(std::function<void(double)> progress) override {
    const int id = nextId++;
    subscribers[id] = std::move(progress);
    return [this, id] { subscribers.erase(id); };
  }
  void discard() override { ++discards; }

  void report(double value) {
    const auto copy = subscribers;
    for (const auto& [id, progress] : copy) progress(value);
  }
  void finish(const win32::contracts::RomArchiveResult& result) {
    auto done = std::move(pending);
    pending = nullptr;
    done(result);
  }

  std::function<void(const win32::contracts::RomArchiveResult&)> pending;
  std::map<int, std::function<void(double)>> subscribers;
  int nextId = 1;
  int starts = 0;
  int discards = 0;
};

class FakeConfirmation final : public win32::contracts::Confirmation {
 public:
  bool ask(const std::string& title, const std::string& text) override {
    questions.push_back(title + "|" + text);
    return answer;
  }
  bool answer = true;
  std::vector<std::string> questions;
};

}  // namespace velbra::tests::shellmachines
