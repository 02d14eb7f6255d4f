#include "requests/filemanager/file_manager_writers.hpp"

#include <nlohmann/json.hpp>

#include "logic/filemanager/file_manager_event_table.hpp"
#include "requests/filemanager/file_manager_record_table.hpp"

namespace velbra::requests::filemanager {

using nlohmann::json;

json writeBlankKind(const records::BlankKind& kind) {
  return fileManagerRecords().blankKind.write(kind);
}

json writeEntryInfo(const records::EntryInfo& entry) {
  return fileManagerRecords().entryInfo.write(entry);
}

json writeExportItem(const records::ExportItem& item) {
  return fileManagerRecords().exportItem.write(item);
}

json writeFileSystemInfo(const records::FileSystemInfo& info) {
  return fileManagerRecords().fileSystemInfo.write(info);
}

json writeImageNode(const records::ImageNode& node) {
  return fileManagerRecords().imageNode.write(node);
}

json writeImportOutcome(const records::ImportOutcome& outcome) {
  return fileManagerRecords().importOutcome.write(outcome);
}

json writeListResult(const records::FilemanagerListResult& result) {
  return fileManagerRecords().list.write(result);
}

json writeTreeResult(const records::FilemanagerTreeResult& result) {
  return fileManagerRecords().tree.write(result);
}

json writeSetRootResult(const records::FilemanagerSetRootResult& result) {
  return fileManagerRecords().setRoot.write(result);
}

json writeBlankKindsResult(const records::FilemanagerBlankKindsResult& result) {
  return fileManagerRecords().blankKinds.write(result);
}

json writeImportFilesResult(const records::FilemanagerImportFilesResult& result) {
  return fileManagerRecords().importFiles.write(result);
}

json writeMoveItemsResult(const records::FilemanagerMoveItemsResult& result) {
  return fileManagerRecords().moveItems.write(result);
}

json writeCreateImageResult(const records::FilemanagerCreateImageResult& result) {
  return fileManagerRecords().createImage.write(result);
}

json writeReadEntriesResult(const records::FilemanagerReadEntriesResult& result) {
  return fileManagerRecords().readEntries.write(result);
}

json writeUndoResult(const records::FilemanagerUndoResult& result) {
  return fileManagerRecords().undo.write(result);
}

json writeImageChangedEvent(const records::FilemanagerImageChangedEvent& event) {
  return logic::filemanager::fileManagerEvents().imageChanged.write(event);
}

}  // namespace velbra::requests::filemanager
