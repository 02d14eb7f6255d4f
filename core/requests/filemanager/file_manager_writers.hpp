#pragma once
// Writers of the file-manager results and of the "filemanager.imageChanged" payload. Unlike
// the other modules' writers, every optional field is written: null when unset, so no property
// of a result is ever missing. They copy; nothing is computed or filtered.

#include <nlohmann/json_fwd.hpp>

#include "contracts/filemanager/disk_file_system.hpp"
#include "contracts/filemanager/file_manager_records.hpp"

namespace velbra::requests::filemanager {

namespace records = contracts::filemanager;

nlohmann::json writeBlankKind(const records::BlankKind& kind);
nlohmann::json writeEntryInfo(const records::EntryInfo& entry);
nlohmann::json writeExportItem(const records::ExportItem& item);
// A sectorsPerTrack of 0 (file systems not counted in Apple sectors) is written as null.
nlohmann::json writeFileSystemInfo(const records::FileSystemInfo& info);
nlohmann::json writeImageNode(const records::ImageNode& node);
nlohmann::json writeImportOutcome(const records::ImportOutcome& outcome);

nlohmann::json writeListResult(const records::FilemanagerListResult& result);
nlohmann::json writeTreeResult(const records::FilemanagerTreeResult& result);
nlohmann::json writeSetRootResult(const records::FilemanagerSetRootResult& result);
nlohmann::json writeBlankKindsResult(const records::FilemanagerBlankKindsResult& result);
nlohmann::json writeImportFilesResult(const records::FilemanagerImportFilesResult& result);
nlohmann::json writeMoveItemsResult(const records::FilemanagerMoveItemsResult& result);
nlohmann::json writeCreateImageResult(const records::FilemanagerCreateImageResult& result);
nlohmann::json writeReadEntriesResult(const records::FilemanagerReadEntriesResult& result);
nlohmann::json writeUndoResult(const records::FilemanagerUndoResult& result);
nlohmann::json writeImageChangedEvent(const records::FilemanagerImageChangedEvent& event);

}  // namespace velbra::requests::filemanager
