#include "requests/media/media_writers.hpp"

#include <nlohmann/json.hpp>

#include "requests/codec/result_writers.hpp"

namespace velbra::requests::media {

using nlohmann::json;

json writeFloppyInsertResult(const records::FloppyStatus& status) {
  json out = json::object();
  out["status"] = writeFloppyStatus(status);
  return out;
}

json writeFloppyStatusResult(const std::vector<records::FloppyStatus>& drives) {
  json out = json::object();
  out["drives"] = codec::writeArray(drives, writeFloppyStatus);
  return out;
}

json writePrinterStatusResult(const records::PrinterStatus& status) {
  json out = json::object();
  out["status"] = writePrinterStatus(status);
  return out;
}

json writeTapeLoadResult(const records::TapeStatus& status) {
  json out = json::object();
  out["status"] = writeTapeStatus(status);
  return out;
}

json writeTapeTimelineResult(const records::TapeTimeline& timeline) {
  json out = json::object();
  out["timeline"] = writeTapeTimeline(timeline);
  return out;
}

json writeFloppyStatus(const records::FloppyStatus& status) {
  json out = json::object();
  out["drive"] = status.drive;
  out["inserted"] = status.inserted;
  if (status.fileName) out["fileName"] = *status.fileName;
  out["writeProtected"] = status.writeProtected;
  out["modified"] = status.modified;
  out["size"] = status.size;
  out["cylinder"] = status.cylinder;
  out["motor"] = status.motor;
  out["faults"] = writeFloppyFaults(status.faults);
  return out;
}

json writeFloppyFaults(const records::FloppyFaults& faults) {
  json out = json::object();
  out["ejected"] = faults.ejected;
  out["noIndex"] = faults.noIndex;
  out["seekFail"] = faults.seekFail;
  out["unresponsive"] = faults.unresponsive;
  out["badSectors"] = codec::writeValues(faults.badSectors);
  return out;
}

json writePrinterStatus(const records::PrinterStatus& status) {
  json out = json::object();
  out["state"] = status.state;
  out["hasContent"] = status.hasContent;
  out["pages"] = status.pages;
  if (status.lastFile) out["lastFile"] = *status.lastFile;
  out["directory"] = status.directory;
  out["model"] = status.model;
  out["paper"] = status.paper;
  return out;
}

json writeTapeStatus(const records::TapeStatus& status) {
  json out = json::object();
  out["connected"] = status.connected;
  out["loaded"] = status.loaded;
  if (status.fileName) out["fileName"] = *status.fileName;
  out["mode"] = status.mode;
  out["position"] = status.position;
  out["duration"] = status.duration;
  out["stereo"] = status.stereo;
  out["serial"] = status.serial;
  out["physical"] = writeTapePhysicalStatus(status.physical);
  return out;
}

json writeTapePhysicalStatus(const records::TapePhysicalStatus& physical) {
  json out = json::object();
  out["attached"] = physical.attached;
  if (physical.inputName) out["inputName"] = *physical.inputName;
  if (physical.outputName) out["outputName"] = *physical.outputName;
  out["inputConnected"] = physical.inputConnected;
  out["outputConnected"] = physical.outputConnected;
  out["recording"] = physical.recording;
  out["recordedSeconds"] = physical.recordedSeconds;
  return out;
}

json writeTapeBlank(const records::TapeBlank& blank) {
  json out = json::object();
  out["start"] = blank.start;
  out["end"] = blank.end;
  return out;
}

json writeTapeTimeline(const records::TapeTimeline& timeline) {
  json out = json::object();
  out["serial"] = timeline.serial;
  out["state"] = timeline.state;
  out["progress"] = timeline.progress;
  out["duration"] = timeline.duration;
  out["step"] = timeline.step;
  out["peaks"] = codec::writeValues(timeline.peaks);
  out["blanks"] = codec::writeArray(timeline.blanks, writeTapeBlank);
  return out;
}

json writeChangedEvent(const records::MediaChangedEvent& event) {
  json out = json::object();
  out["device"] = event.device;
  out["drive"] = event.drive;
  return out;
}

json writeFloppySaveFailedEvent(const records::MediaFloppySaveFailedEvent& event) {
  json out = json::object();
  out["drive"] = event.drive;
  out["message"] = event.message;
  return out;
}

json writePrintFailedEvent(const records::MediaPrintFailedEvent& event) {
  json out = json::object();
  out["message"] = event.message;
  return out;
}

json writePrintedEvent(const records::MediaPrintedEvent& event) {
  json out = json::object();
  out["fileName"] = event.fileName;
  out["page"] = event.page;
  out["updated"] = event.updated;
  return out;
}

json writeTapeAnalyzedEvent(std::uint64_t serial) {
  json out = json::object();
  out["serial"] = serial;
  return out;
}

}  // namespace velbra::requests::media
