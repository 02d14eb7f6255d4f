#pragma once
// The media requests the shell answers itself: a floppy image or tape sound file chosen or
// dropped, a recording's file, the printer's picture folder. They end in the core's path-bearing
// media.floppyInsert, media.tapeLoad and media.tapeRecord.

#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/directory_opener.hpp"
#include "velbra/shell/contracts/dropped_files.hpp"
#include "velbra/shell/contracts/file_dialog.hpp"
#include "velbra/shell/entry/main_request_router.hpp"

namespace velbra::win32::entry {

struct MediaDependencies {
  contracts::CoreGateway& gateway;
  contracts::FileDialog& fileDialog;
  contracts::DroppedFilesService& droppedFiles;
  contracts::DirectoryOpener& directoryOpener;
};

// media.openFloppy, media.openTape, media.openTapeRecording, media.openPrinterDirectory.
ShellRequestHandlers createMediaHandlers(MediaDependencies deps);

}  // namespace velbra::win32::entry
