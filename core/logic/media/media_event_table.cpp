#include "logic/media/media_event_table.hpp"

namespace velbra::logic::media {

namespace r = contracts::media;

MediaEventTable::MediaEventTable() {
  using namespace shared::schema;
  changed.field("device", &r::MediaChangedEvent::device, oneOf({"floppy", "tape"}))
      .field("drive", &r::MediaChangedEvent::drive, integer(0, 3), "磁带机为 0");
  tapeAnalyzed.field("serial", &r::MediaTapeAnalyzedEvent::serial, atLeast(0));
  printed.field("fileName", &r::MediaPrintedEvent::fileName, string())
      .field("page", &r::MediaPrintedEvent::page, atLeast(1))
      .field("updated", &r::MediaPrintedEvent::updated, boolean());
  printFailed.field("message", &r::MediaPrintFailedEvent::message, string());
  floppySaveFailed.field("drive", &r::MediaFloppySaveFailedEvent::drive, integer(0, 3))
      .field("message", &r::MediaFloppySaveFailedEvent::message, string());
  tapeRecordingFull.field("fileName", &TapeRecordingFullEvent::fileName, string())
      .field("message", &TapeRecordingFullEvent::message, string());
}

const MediaEventTable& mediaEvents() {
  static const MediaEventTable table;
  return table;
}

}  // namespace velbra::logic::media
