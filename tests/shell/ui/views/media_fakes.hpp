#pragma once
// A media model whose view the test writes and whose operations it records.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "velbra/shell/contracts/media_model.hpp"

namespace velbra::viewtest {

class FakeMediaModel final : public win32::contracts::MediaModel {
 public:
  win32::contracts::MediaView current;
  win32::contracts::TapeTimelineView timelineView;
  std::vector<std::string> calls;
  int polls = 0;

  FakeMediaModel() {
    for (int d = 0; d < 2; ++d) {
      win32::contracts::FloppyDriveView drive;
      drive.drive = d;
      drive.name = d == 0 ? "软驱 A" : "软驱 B";
      drive.fileText = "空";
      drive.stateText = "无盘片";
      drive.canLoad = true;
      current.drives.push_back(drive);
    }
    current.tape.title = "空";
    current.tape.detail = "—";
    current.tape.stateText = "无磁带";
    current.printer.model = "none";
    current.printer.stateText = "未接";
    current.printer.outputText = "还没有输出";
    current.printer.lastPageText = "最近一页：—";
  }

  // Tells the subscribers, as the controller does after a reply.
  void changed() {
    auto copy = listeners_;
    for (auto& [id, fn] : copy) fn();
  }
  std::size_t listenerCount() const { return listeners_.size(); }

  win32::contracts::MediaView view() override { return current; }
  void openFloppy(int drive) override { calls.push_back("openFloppy " + std::to_string(drive)); }
  void ejectFloppy(int drive) override { calls.push_back("ejectFloppy " + std::to_string(drive)); }
  void setWriteProtect(int drive, bool on) override {
    calls.push_back("setWriteProtect " + std::to_string(drive) + (on ? " on" : " off"));
  }
  void ejectTape() override { calls.push_back("ejectTape"); }
  void playTape() override { calls.push_back("playTape"); }
  void recordTape() override { calls.push_back("recordTape"); }
  void stopTape() override { calls.push_back("stopTape"); }
  void seekTape(double seconds) override { calls.push_back("seekTape " + std::to_string(seconds)); }
  void setZ80Card(bool on) override {
    calls.push_back(std::string("setZ80Card ") + (on ? "on" : "off"));
  }
  void setRam128Card(bool on) override {
    calls.push_back(std::string("setRam128Card ") + (on ? "on" : "off"));
  }
  win32::contracts::TapeTimelineView timeline() override {
    ++timelineReads;
    return timelineView;
  }
  void setPrinterModel(const std::string& model) override {
    calls.push_back("setPrinterModel " + model);
  }
  void setPrinterPaper(bool wide) override {
    calls.push_back(std::string("setPrinterPaper ") + (wide ? "wide" : "narrow"));
  }
  void flushPrinter() override { calls.push_back("flushPrinter"); }
  void openPrinterDirectory() override { calls.push_back("openPrinterDirectory"); }
  void poll() override { ++polls; }
  std::function<void()> subscribe(std::function<void()> listener) override {
    const int id = next_++;
    listeners_[id] = std::move(listener);
    return [this, id] { listeners_.erase(id); };
  }

  int timelineReads = 0;

 private:
  std::map<int, std::function<void()>> listeners_;
  int next_ = 1;
};

}  // namespace velbra::viewtest
