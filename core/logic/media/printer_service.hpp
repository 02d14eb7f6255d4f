#pragma once
// The printer as a service: every sheet a machine's printer finishes becomes one picture file
// in the output folder, named after the local time of saving; a later state of the sheet
// saved last rewrites that file. It also keeps the user's printer and paper choice, which
// the printers read while the machine runs.
//
// printPage, model and paper run on the simulation thread, status and the setters on request
// threads: the choice is held in atomics, pages and the last file name under the lock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "contracts/hardware/printer.hpp"
#include "contracts/media/printer_page_store.hpp"
#include "contracts/media/printer_record.hpp"
#include "platform/error_log.hpp"
#include "platform/events.hpp"

namespace velbra::logic::media {

class PrinterService final : public contracts::hardware::PrinterOutput,
                             public contracts::media::PrinterRecord {
 public:
  // The output folder as UTF-8 text, asked at every sheet.
  using DirectoryFunction = std::function<std::string()>;
  using ClockFunction = std::function<std::chrono::system_clock::time_point()>;

  // An empty clock means the system clock.
  PrinterService(std::shared_ptr<contracts::media::PrinterPageStore> store,
                 DirectoryFunction directory, std::shared_ptr<platform::EventSink> events,
                 std::shared_ptr<platform::ErrorLog> errorLog, ClockFunction clock);

  // Saves the sheet and publishes "media.printed", or "media.printFailed" when it could not be
  // saved (the sheet is then dropped).
  void printPage(const contracts::hardware::PrinterPage& page) override;
  std::uint8_t model() const override { return model_.load(std::memory_order_relaxed); }
  std::uint8_t paper() const override { return paper_.load(std::memory_order_relaxed); }

  contracts::media::PrinterRecordStatus status() const override;
  void setModel(std::uint8_t model) override { model_.store(model, std::memory_order_relaxed); }
  void setPaper(std::uint8_t paper) override { paper_.store(paper, std::memory_order_relaxed); }

  // "printer-YYYYmmdd-HHMMSS" of the local time.
  static std::string baseNameFor(std::chrono::system_clock::time_point time);

 private:
  std::string save(const contracts::hardware::PrinterPage& page, bool update);
  void reportFailure(const std::string& code, const std::string& message);

  std::shared_ptr<contracts::media::PrinterPageStore> store_;
  DirectoryFunction directory_;
  std::shared_ptr<platform::EventSink> events_;
  std::shared_ptr<platform::ErrorLog> errorLog_;
  ClockFunction clock_;
  mutable std::mutex lock_;
  std::uint64_t pages_ = 0;  // under lock_
  std::string lastFile_;     // under lock_
  std::string replaceName_;  // the simulation thread's own
  std::atomic<std::uint8_t> model_{contracts::media::kPrinterNone};
  std::atomic<std::uint8_t> paper_{contracts::media::kPaperNarrow};
};

}  // namespace velbra::logic::media
