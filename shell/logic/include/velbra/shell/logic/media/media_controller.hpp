#pragma once
// The media panel's controller: floppy drives, the tape deck with its timeline, the parallel
// printer and the current machine's expansion cards. It holds no media state of its own: all it
// shows is re-read from the core after every action, on every media event, when the core becomes
// ready and every 400 ms for the printer. Its only own choices, the printer model and paper, live
// in the shell state and are pushed to the core whenever it becomes ready. UI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/media_model.hpp"
#include "velbra/shell/contracts/request_broker.hpp"
#include "velbra/shell/contracts/shell_api.hpp"
#include "velbra/shell/contracts/shell_state.hpp"
#include "velbra/shell/logic/controller_frame.hpp"
#include "velbra/shell/logic/media/media_records.hpp"

namespace velbra::win32::logic {

class MediaController final : public contracts::MediaModel {
 public:
  // How often the printer status is asked while the core runs.
  static constexpr std::uint32_t kPrinterPollMs = 400;

  MediaController(contracts::RequestBroker& broker, contracts::CoreGateway& gateway,
                  contracts::ShellStateService& shellState);

  // Follows the core's media events and status; returns the detach function.
  std::function<void()> attach(contracts::ShellApi& shell);

  contracts::MediaView view() override;
  void openFloppy(int drive) override;
  void ejectFloppy(int drive) override;
  void setWriteProtect(int drive, bool writeProtected) override;
  void ejectTape() override;
  void playTape() override;
  void recordTape() override;
  void stopTape() override;
  void seekTape(double seconds) override;
  void setZ80Card(bool installed) override;
  void setRam128Card(bool installed) override;
  contracts::TapeTimelineView timeline() override;
  void setPrinterModel(const std::string& model) override;
  void setPrinterPaper(bool wide) override;
  void flushPrinter() override;
  void openPrinterDirectory() override;
  void poll() override;
  std::function<void()> subscribe(std::function<void()> listener) override;

  // The media module's file handlers: a dropped disk image goes into drive 0.
  void openDroppedFloppy(std::uint64_t droppedId);
  void openDroppedTape(std::uint64_t droppedId);

  // What the module's lamp and status items read.
  const std::vector<FloppyDriveState>& drives() const { return drives_; }
  const std::optional<PrinterState>& printer() const { return printer_; }
  const std::string& printerModel() const;

 private:
  void perform(std::string title, std::string method, nlohmann::json params);
  void reportFailure(const std::string& title, const std::string& message);
  void handleEvent(const std::string& name, const nlohmann::json& payload);
  void handleStatus(const contracts::CoreStatus& status);
  void notifyPrinted(const nlohmann::json& payload);
  void refreshAll();
  template <typename Part, typename Reader>
  void refreshPart(RefreshGeneration& generation, const char* method, Part& held, Reader read);
  void refreshFloppies();
  void refreshPrinter();
  void refreshTape();
  void refreshExpansion();
  void refreshTimeline();
  void sendPrinterModel();
  void sendPrinterPaper();
  void startPrinterPoll();
  void clearState();
  void setCard(const char* card, const char* title, bool installed);
  void storePrinterChoice(std::string contracts::ShellState::*field, const std::string& value);

  contracts::ShellStateService& shellState_;
  ControllerFrame frame_;
  std::vector<FloppyDriveState> drives_;
  std::optional<PrinterState> printer_;
  contracts::ExpansionCards expansion_;
  std::string machineId_;
  std::optional<TapeDeckState> tape_;
  std::optional<TapeTimelineState> timeline_;
  RefreshGeneration floppyGeneration_;
  RefreshGeneration printerGeneration_;
  RefreshGeneration expansionGeneration_;
  RefreshGeneration tapeGeneration_;
  RefreshGeneration timelineGeneration_;
  std::uint32_t printerPollTimer_ = 0;
};

}  // namespace velbra::win32::logic
