#pragma once
// The media service's printer methods: the record's settings and counters, and the state of
// the running machine's printer, asked on the simulation thread.

#include <memory>
#include <string>

#include "contracts/media/media_records.hpp"
#include "contracts/media/printer_record.hpp"
#include "contracts/runtime/runtime_service.hpp"

namespace velbra::logic::media {

class MediaPrinter final {
 public:
  MediaPrinter(std::shared_ptr<contracts::media::PrinterRecord> record,
               std::shared_ptr<contracts::runtime::RuntimeService> runtime);

  contracts::media::PrinterStatus status();
  // Feeds the sheet out: "media.noMachine", "media.noPrinter" or "media.printerEmpty" when
  // there is nothing to feed.
  contracts::media::PrinterStatus flush();
  // Unknown texts choose no printer and narrow paper.
  contracts::media::PrinterStatus setModel(const std::string& model);
  contracts::media::PrinterStatus setPaper(const std::string& paper);

 private:
  std::shared_ptr<contracts::media::PrinterRecord> record_;
  std::shared_ptr<contracts::runtime::RuntimeService> runtime_;
};

}  // namespace velbra::logic::media
