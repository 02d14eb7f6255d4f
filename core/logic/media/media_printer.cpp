#include "logic/media/media_printer.hpp"

#include <utility>

#include "contracts/hardware/machine.hpp"
#include "contracts/hardware/printer.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::media {

namespace records = contracts::media;
using shared::CoreError;

MediaPrinter::MediaPrinter(std::shared_ptr<records::PrinterRecord> record,
                           std::shared_ptr<contracts::runtime::RuntimeService> runtime)
    : record_(std::move(record)), runtime_(std::move(runtime)) {}

records::PrinterStatus MediaPrinter::status() {
  const records::PrinterRecordStatus record = record_->status();
  records::PrinterStatus status;
  status.state = "idle";
  status.pages = static_cast<std::int64_t>(record.pages);
  if (!record.lastFile.empty()) status.lastFile = record.lastFile;
  status.directory = record.directory;
  status.model = record.model == records::kPrinterPins9    ? "pins9"
                 : record.model == records::kPrinterPins24 ? "pins24"
                                                           : "none";
  status.paper = record.paper == records::kPaperWide ? "wide" : "narrow";
  runtime_->useMachine([&](contracts::hardware::Machine& machine) {
    const contracts::hardware::PrinterControl* printer = machine.printer();
    if (printer == nullptr || !machine.isPowered()) return;
    status.hasContent = printer->hasContent();
    if (printer->isWaiting()) {
      status.state = "waiting";
    } else if (status.hasContent) {
      status.state = "printing";
    } else if (printer->pagesPrinted() > 0) {
      status.state = "done";
    }
  });
  return status;
}

records::PrinterStatus MediaPrinter::flush() {
  enum class Outcome { fed, noPrinter, empty };
  Outcome outcome = Outcome::noPrinter;
  const bool hasMachine = runtime_->useMachine([&](contracts::hardware::Machine& machine) {
    contracts::hardware::PrinterControl* printer = machine.printer();
    if (printer == nullptr) return;
    if (!printer->hasContent()) {
      outcome = Outcome::empty;
      return;
    }
    // The sheet reaches the printer service before this job ends.
    printer->flush();
    outcome = Outcome::fed;
  });
  if (!hasMachine) {
    throw CoreError("media.noMachine", "还没有主机，请先打开卡带或用整机机型开机");
  }
  if (outcome == Outcome::noPrinter) throw CoreError("media.noPrinter", "这台主机没有打印机");
  if (outcome == Outcome::empty) throw CoreError("media.printerEmpty", "打印机当前页上没有内容");
  return status();
}

records::PrinterStatus MediaPrinter::setModel(const std::string& model) {
  record_->setModel(model == "pins9"    ? records::kPrinterPins9
                    : model == "pins24" ? records::kPrinterPins24
                                        : records::kPrinterNone);
  // The printer-ready line may move onto or off a controller port.
  runtime_->inputDevicesChanged();
  return status();
}

records::PrinterStatus MediaPrinter::setPaper(const std::string& paper) {
  record_->setPaper(paper == "wide" ? records::kPaperWide : records::kPaperNarrow);
  return status();
}

}  // namespace velbra::logic::media
