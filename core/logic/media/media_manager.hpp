#pragma once
// The media service: the floppy drives as the "media." methods reach them, and the worker that
// keeps every inserted image file in step with its drive. Drives are read and changed only in
// jobs on the simulation thread; events are published after the job returned.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contracts/hardware/floppy_drive.hpp"
#include "contracts/media/floppy_image_store.hpp"
#include "contracts/media/media_service.hpp"
#include "contracts/runtime/runtime_service.hpp"
#include "logic/media/media_printer.hpp"
#include "logic/media/media_tape_deck.hpp"
#include "platform/error_log.hpp"
#include "platform/events.hpp"
#include "platform/file_watch.hpp"

namespace velbra::logic::media {

class MediaManager final : public contracts::media::MediaService,
                           public contracts::hardware::FloppyActivity {
 public:
  // Shared by the manager, the drives' dirty listeners and file watchers: none of them holds
  // the manager itself.
  struct ChangeSignal {
    std::mutex lock;
    std::condition_variable wake;
    std::vector<std::uint8_t> written;  // the machine changed the drive's image
    std::vector<std::uint8_t> pull;     // the drive's image file changed on disk
    bool stop = false;
    void mark(std::vector<std::uint8_t>& flags, std::size_t drive);
  };

  MediaManager(std::shared_ptr<contracts::media::FloppyImageStore> store,
               std::shared_ptr<contracts::runtime::RuntimeService> runtime,
               std::shared_ptr<platform::EventSink> events,
               std::vector<std::shared_ptr<contracts::hardware::FloppyDrive>> drives,
               std::shared_ptr<platform::ErrorLog> errorLog,
               std::shared_ptr<platform::FileWatchFactory> watchFactory, bool autoSync,
               std::chrono::milliseconds retryInterval);
  ~MediaManager() override;
  MediaManager(const MediaManager&) = delete;
  MediaManager& operator=(const MediaManager&) = delete;

  contracts::media::FloppyStatus floppyInsert(
      const contracts::media::MediaFloppyInsertParams& params) override;
  contracts::media::FloppyStatus floppyEject(std::int64_t drive) override;
  contracts::media::FloppyStatus floppySave(std::int64_t drive) override;
  contracts::media::FloppyStatus floppyWriteProtect(
      const contracts::media::MediaFloppyWriteProtectParams& params) override;
  std::vector<contracts::media::FloppyStatus> floppyStatus() override;
  contracts::media::FloppyStatus floppyFault(
      const contracts::media::MediaFloppyFaultParams& params) override;

  // Serves the printer methods from `record` from now on; before it they fail with
  // "media.unsupported". Called once, while the media module registers.
  void attachPrinter(std::shared_ptr<contracts::media::PrinterRecord> record);

  // Serves the tape methods through `tape` from now on; before it they fail with
  // "media.unsupported". Called once, while the media module registers.
  void attachTape(std::unique_ptr<MediaTapeDeck> tape);

  contracts::media::PrinterStatus printerStatus() override;
  contracts::media::PrinterStatus printerFlush() override;
  contracts::media::PrinterStatus printerSetModel(const std::string& model) override;
  contracts::media::PrinterStatus printerSetPaper(const std::string& paper) override;
  contracts::media::TapeStatus tapeLoad(const std::string& path) override;
  contracts::media::TapeStatus tapeEject() override;
  contracts::media::TapeStatus tapePlay() override;
  contracts::media::TapeStatus tapeRecord(
      const contracts::media::MediaTapeRecordParams& params) override;
  contracts::media::TapeStatus tapeStop() override;
  contracts::media::TapeStatus tapeStatus() override;
  contracts::media::TapeStatus tapeSeek(double position) override;
  contracts::media::TapeTimeline tapeTimeline() override;

  void onFloppyActivity(std::uint32_t drive, bool active) override;

  // The drive's image file changed on disk: the worker copies the change into the drive.
  // Called by file watchers from their own threads.
  void imageFileChanged(std::size_t drive);

  // The module's stop hook: stops the worker, then writes every drive back.
  void shutdown();

 private:
  using Drive = contracts::hardware::FloppyDrive;

  MediaPrinter& printer();
  Drive& checkedDrive(std::int64_t drive) const;
  template <typename Job>
  contracts::media::FloppyStatus withDrive(std::int64_t drive, Job&& job);
  contracts::media::FloppyStatus statusOf(std::size_t number, const Drive& drive) const;
  // On the simulation thread. False when nothing was dirty; a failure keeps the dirty range.
  bool writeBackDrive(std::size_t number);
  // On the simulation thread: copies bytes changed in the file outside the dirty range.
  bool pullDrive(std::size_t number);
  void publishFloppyChanged(std::size_t drive);
  void reportSaveFailure(std::size_t drive, const std::string& code, const std::string& message);

  // Starts following the drive's image file, or ends it for an empty path.
  void rewatch(std::size_t drive, const std::string& path);
  void workerLoop();
  void autoSaveDrive(std::size_t drive, bool& notified);
  void autoPullDrive(std::size_t drive);
  void stopThreads();
  MediaTapeDeck& tape() const;

  std::shared_ptr<contracts::media::FloppyImageStore> store_;
  std::shared_ptr<contracts::runtime::RuntimeService> runtime_;
  std::shared_ptr<platform::EventSink> events_;
  std::vector<std::shared_ptr<Drive>> drives_;
  std::shared_ptr<platform::ErrorLog> errorLog_;
  std::shared_ptr<platform::FileWatchFactory> watchFactory_;
  bool autoSync_;
  std::chrono::milliseconds retryInterval_;
  std::unique_ptr<std::atomic<std::uint8_t>[]> failed_;
  // The file's stamp when the drive's bytes last matched it; touched on the simulation thread.
  std::vector<std::optional<contracts::media::FileStamp>> stamps_;
  std::shared_ptr<ChangeSignal> signal_;
  std::mutex watcherLock_;
  std::vector<std::unique_ptr<platform::FileWatcher>> watchers_;  // one slot per drive
  std::thread worker_;
  std::unique_ptr<MediaPrinter> printer_;
  std::unique_ptr<MediaTapeDeck> tape_;
};

}  // namespace velbra::logic::media
