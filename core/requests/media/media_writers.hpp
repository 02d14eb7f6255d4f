#pragma once
// Writers of the media results and event payloads. Unset optional texts are left out, never
// written as null; seconds are always JSON floating-point numbers, counts and numbers integers.
// The texts of state, mode, model, paper and device are copied as the services fill them.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "contracts/media/media_records.hpp"

namespace velbra::requests::media {

namespace records = contracts::media;

// {status} of every floppy method except floppyStatus.
nlohmann::json writeFloppyInsertResult(const records::FloppyStatus& status);
// {drives}, in drive order.
nlohmann::json writeFloppyStatusResult(const std::vector<records::FloppyStatus>& drives);
// {status} of the four printer methods.
nlohmann::json writePrinterStatusResult(const records::PrinterStatus& status);
// {status} of every tape method except tapeTimeline.
nlohmann::json writeTapeLoadResult(const records::TapeStatus& status);
nlohmann::json writeTapeTimelineResult(const records::TapeTimeline& timeline);

nlohmann::json writeFloppyStatus(const records::FloppyStatus& status);
nlohmann::json writeFloppyFaults(const records::FloppyFaults& faults);
nlohmann::json writePrinterStatus(const records::PrinterStatus& status);
nlohmann::json writeTapeStatus(const records::TapeStatus& status);
nlohmann::json writeTapePhysicalStatus(const records::TapePhysicalStatus& physical);
nlohmann::json writeTapeBlank(const records::TapeBlank& blank);
nlohmann::json writeTapeTimeline(const records::TapeTimeline& timeline);

nlohmann::json writeChangedEvent(const records::MediaChangedEvent& event);
nlohmann::json writeFloppySaveFailedEvent(const records::MediaFloppySaveFailedEvent& event);
nlohmann::json writePrintFailedEvent(const records::MediaPrintFailedEvent& event);
nlohmann::json writePrintedEvent(const records::MediaPrintedEvent& event);
nlohmann::json writeTapeAnalyzedEvent(std::uint64_t serial);

}  // namespace velbra::requests::media
