#include "requests/media/media_writers.hpp"

#include <nlohmann/json.hpp>

#include "logic/media/media_event_table.hpp"
#include "requests/media/media_record_table.hpp"

namespace velbra::requests::media {

using nlohmann::json;

json writeFloppyInsertResult(const records::FloppyStatus& status) {
  return mediaRecords().floppyResult.write({status});
}

json writeFloppyStatusResult(const std::vector<records::FloppyStatus>& drives) {
  return mediaRecords().floppyStatusResult.write({drives});
}

json writePrinterStatusResult(const records::PrinterStatus& status) {
  return mediaRecords().printerResult.write({status});
}

json writeTapeLoadResult(const records::TapeStatus& status) {
  return mediaRecords().tapeResult.write({status});
}

json writeTapeTimelineResult(const records::TapeTimeline& timeline) {
  return mediaRecords().tapeTimelineResult.write({timeline});
}

json writeFloppyStatus(const records::FloppyStatus& status) {
  return mediaRecords().floppyStatus.write(status);
}

json writeFloppyFaults(const records::FloppyFaults& faults) {
  return mediaRecords().floppyFaults.write(faults);
}

json writePrinterStatus(const records::PrinterStatus& status) {
  return mediaRecords().printerStatus.write(status);
}

json writeTapeStatus(const records::TapeStatus& status) {
  return mediaRecords().tapeStatus.write(status);
}

json writeTapePhysicalStatus(const records::TapePhysicalStatus& physical) {
  return mediaRecords().tapePhysicalStatus.write(physical);
}

json writeTapeBlank(const records::TapeBlank& blank) {
  return mediaRecords().tapeBlank.write(blank);
}

json writeTapeTimeline(const records::TapeTimeline& timeline) {
  return mediaRecords().tapeTimeline.write(timeline);
}

json writeChangedEvent(const records::MediaChangedEvent& event) {
  return logic::media::mediaEvents().changed.write(event);
}

json writeFloppySaveFailedEvent(const records::MediaFloppySaveFailedEvent& event) {
  return logic::media::mediaEvents().floppySaveFailed.write(event);
}

json writePrintFailedEvent(const records::MediaPrintFailedEvent& event) {
  return logic::media::mediaEvents().printFailed.write(event);
}

json writePrintedEvent(const records::MediaPrintedEvent& event) {
  return logic::media::mediaEvents().printed.write(event);
}

json writeTapeAnalyzedEvent(std::uint64_t serial) {
  return logic::media::mediaEvents().tapeAnalyzed.write({serial});
}

}  // namespace velbra::requests::media
