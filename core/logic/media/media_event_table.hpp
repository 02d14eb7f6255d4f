#pragma once
// The media module's event payloads, each described once: the media manager, the tape deck,
// the printer service and the tape store publish them from here, and the API description takes
// their schemas too.

#include <string>

#include "contracts/media/media_records.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::logic::media {

// A tape recording stopped at the WAV file's size limit.
struct TapeRecordingFullEvent {
  std::string fileName;
  std::string message;
};

struct MediaEventTable : shared::schema::RecordTable {
  MediaEventTable();

  Of<contracts::media::MediaChangedEvent> changed;
  Of<contracts::media::MediaTapeAnalyzedEvent> tapeAnalyzed;
  Of<contracts::media::MediaPrintedEvent> printed;
  Of<contracts::media::MediaPrintFailedEvent> printFailed;
  Of<contracts::media::MediaFloppySaveFailedEvent> floppySaveFailed;
  Of<TapeRecordingFullEvent> tapeRecordingFull;
};

// Built on first use; shared by every thread afterwards.
const MediaEventTable& mediaEvents();

}  // namespace velbra::logic::media
