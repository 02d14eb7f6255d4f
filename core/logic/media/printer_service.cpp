#include "logic/media/printer_service.hpp"

#include <ctime>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "logic/media/media_event_table.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::media {

PrinterService::PrinterService(std::shared_ptr<contracts::media::PrinterPageStore> store,
                               DirectoryFunction directory,
                               std::shared_ptr<platform::EventSink> events,
                               std::shared_ptr<platform::ErrorLog> errorLog, ClockFunction clock)
    : store_(std::move(store)),
      directory_(std::move(directory)),
      events_(std::move(events)),
      errorLog_(std::move(errorLog)),
      clock_(clock ? std::move(clock)
                   : ClockFunction([] { return std::chrono::system_clock::now(); })) {}

std::string PrinterService::baseNameFor(std::chrono::system_clock::time_point time) {
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) local = std::tm{};
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "printer-%Y%m%d-%H%M%S", &local);
  return std::string(text, length);
}

std::string PrinterService::save(const contracts::hardware::PrinterPage& page, bool update) {
  const std::string folder = directory_ ? directory_() : std::string();
  if (update) {
    store_->replacePage(folder, replaceName_, page);
    return replaceName_;
  }
  replaceName_.clear();
  std::string name = store_->savePage(folder, baseNameFor(clock_()), page);
  replaceName_ = name;
  return name;
}

void PrinterService::printPage(const contracts::hardware::PrinterPage& page) {
  const bool update = page.updated && !replaceName_.empty();
  std::string name;
  // This runs inside the machine's printer on the simulation thread: nothing may escape.
  try {
    name = save(page, update);
  } catch (const shared::CoreError& error) {
    reportFailure(error.code(), error.what());
    return;
  } catch (const std::exception& error) {
    reportFailure("media.saveFailed", error.what());
    return;
  }
  std::uint64_t number = 0;
  {
    std::lock_guard guard(lock_);
    if (!update) ++pages_;
    number = pages_;
    lastFile_ = name;
  }
  if (events_) {
    events_->publish("media.printed", mediaEvents().printed.write(
                                          {name, static_cast<std::int64_t>(number), update}));
  }
}

void PrinterService::reportFailure(const std::string& code, const std::string& message) {
  if (errorLog_) errorLog_->record({"media", code, message, nullptr});
  if (events_) events_->publish("media.printFailed", mediaEvents().printFailed.write({message}));
}

contracts::media::PrinterRecordStatus PrinterService::status() const {
  contracts::media::PrinterRecordStatus status;
  {
    std::lock_guard guard(lock_);
    status.pages = pages_;
    status.lastFile = lastFile_;
  }
  status.directory = directory_ ? directory_() : std::string();
  status.model = model();
  status.paper = paper();
  return status;
}

}  // namespace velbra::logic::media
