#pragma once
// The file manager's reply records, each described once: the writers write from these and the
// module's API description takes their schemas from them.

#include "contracts/filemanager/disk_file_system.hpp"
#include "contracts/filemanager/file_manager_records.hpp"
#include "shared/schema/record_description.hpp"

namespace velbra::requests::filemanager {

namespace records = contracts::filemanager;

struct FileManagerRecordTable : shared::schema::RecordTable {
  FileManagerRecordTable();

  // Named schemas of the document.
  Of<records::ImageNode> imageNode;
  Of<records::FileSystemInfo> fileSystemInfo;
  Of<records::EntryInfo> entryInfo;
  Of<records::BlankKind> blankKind;
  Of<records::ExportItem> exportItem;
  Of<records::ImportOutcome> importOutcome;

  // Method results (the event payload is the logic's own).
  Of<records::FilemanagerListResult> list;
  Of<records::FilemanagerTreeResult> tree;
  Of<records::FilemanagerSetRootResult> setRoot;
  Of<records::FilemanagerBlankKindsResult> blankKinds;
  Of<records::FilemanagerImportFilesResult> importFiles;
  Of<records::FilemanagerMoveItemsResult> moveItems;
  Of<records::FilemanagerCreateImageResult> createImage;
  Of<records::FilemanagerReadEntriesResult> readEntries;
  Of<records::FilemanagerUndoResult> undo;
};

// Built on first use; shared by every thread afterwards.
const FileManagerRecordTable& fileManagerRecords();

}  // namespace velbra::requests::filemanager
