#pragma once
// The media module's event payloads, each described once: the media manager, the tape deck and
// the printer service publish them from here, and the API description takes their schemas too.

#include "contracts/media/media_records.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::logic::media {

struct MediaEventTable : shared::schema::RecordTable {
  MediaEventTable();

  Of<contracts::media::MediaChangedEvent> changed;
  Of<contracts::media::MediaTapeAnalyzedEvent> tapeAnalyzed;
  Of<contracts::media::MediaPrintedEvent> printed;
  Of<contracts::media::MediaPrintFailedEvent> printFailed;
  Of<contracts::media::MediaFloppySaveFailedEvent> floppySaveFailed;
};

// Built on first use; shared by every thread afterwards.
const MediaEventTable& mediaEvents();

}  // namespace velbra::logic::media
