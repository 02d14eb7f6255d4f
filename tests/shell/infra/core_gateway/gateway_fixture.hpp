#pragma once
// The gateway's surroundings on the test's own (UI) thread: the toolkit loop, the dispatcher, the
// frame slot and a logger that records what it is told.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lumet/ui/event_loop.hpp"
#include "ui_pump.hpp"
#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/error_logger.hpp"
#include "velbra/shell/infra/latest_frame_slot.hpp"
#include "velbra/shell/platform/ui_thread.hpp"

namespace velbra::tests {

class RecordingLogger final : public win32::contracts::ErrorLogger {
 public:
  void report(const win32::contracts::ErrorEntry& entry) override { entries.push_back(entry); }
  std::vector<win32::contracts::ErrorEntry> entries;
};

// Every reply a test asked for, in the order the UI thread received them.
struct ReplyLog {
  struct Entry {
    std::string tag;
    win32::contracts::CoreReply reply;
    std::thread::id thread;  // where the reply function ran
  };
  std::vector<Entry> entries;

  win32::contracts::ReplyFunction into(std::string tag) {
    return [this, tag = std::move(tag)](win32::contracts::CoreReply reply) {
      entries.push_back({tag, std::move(reply), std::this_thread::get_id()});
    };
  }
  std::vector<std::string> tags() const {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.tag);
    return out;
  }
};

struct UiSurroundings {
  lumet::ui::EventLoop loop;
  win32::platform::UiThread ui{loop};
  win32::infra::LatestFrameSlot slot{ui};
  RecordingLogger logger;

  bool pumpUntil(const std::function<bool()>& done) { return testsupport::pumpUntil(loop, done); }
  void pumpIdle() { testsupport::pumpIdle(loop); }
};

}  // namespace velbra::tests
