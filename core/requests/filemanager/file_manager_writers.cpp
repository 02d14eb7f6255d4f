#include "requests/filemanager/file_manager_writers.hpp"

#include <nlohmann/json.hpp>

#include "requests/codec/result_writers.hpp"

namespace velbra::requests::filemanager {

using nlohmann::json;

using codec::valueOrNull;
using codec::writeArray;

json writeBlankKind(const records::BlankKind& kind) {
  json out = json::object();
  out["id"] = kind.id;
  out["title"] = kind.title;
  out["extension"] = kind.extension;
  return out;
}

json writeEntryInfo(const records::EntryInfo& entry) {
  json out = json::object();
  out["name"] = entry.name;
  out["directory"] = entry.directory;
  out["type"] = entry.type;
  out["size"] = entry.size;
  out["sizeIsAllocated"] = entry.sizeIsAllocated;
  out["modified"] = entry.modified;
  out["locked"] = entry.locked;
  return out;
}

json writeExportItem(const records::ExportItem& item) {
  json out = json::object();
  out["path"] = item.path;
  out["directory"] = item.directory;
  out["content"] = item.content;
  return out;
}

json writeFileSystemInfo(const records::FileSystemInfo& info) {
  json out = json::object();
  out["format"] = info.format;
  out["formatName"] = info.formatName;
  out["writable"] = info.writable;
  out["subdirectories"] = info.subdirectories;
  out["sectorsPerTrack"] =
      info.sectorsPerTrack == 0 ? json(nullptr) : json(static_cast<std::int64_t>(info.sectorsPerTrack));
  return out;
}

json writeImageNode(const records::ImageNode& node) {
  json out = json::object();
  out["path"] = node.path;
  out["name"] = node.name;
  out["directory"] = node.directory;
  out["kind"] = node.kind;
  out["size"] = node.size;
  out["formatName"] = node.formatName;
  return out;
}

json writeImportOutcome(const records::ImportOutcome& outcome) {
  json out = json::object();
  out["name"] = outcome.name;
  out["ok"] = outcome.ok;
  out["message"] = outcome.message;
  return out;
}

json writeListResult(const records::FilemanagerListResult& result) {
  json out = json::object();
  out["fileSystem"] = writeFileSystemInfo(result.fileSystem);
  out["capacity"] = result.capacity;
  out["freeSpace"] = result.freeSpace;
  out["entries"] = writeArray(result.entries, writeEntryInfo);
  out["drive"] = valueOrNull(result.drive);
  out["readOnlyReason"] = valueOrNull(result.readOnlyReason);
  out["undoDepth"] = result.undoDepth;
  return out;
}

json writeTreeResult(const records::FilemanagerTreeResult& result) {
  json out = json::object();
  out["root"] = valueOrNull(result.root);
  out["available"] = result.available;
  out["nodes"] = writeArray(result.nodes, writeImageNode);
  return out;
}

json writeSetRootResult(const records::FilemanagerSetRootResult& result) {
  json out = json::object();
  out["available"] = result.available;
  return out;
}

json writeBlankKindsResult(const records::FilemanagerBlankKindsResult& result) {
  json out = json::object();
  out["kinds"] = writeArray(result.kinds, writeBlankKind);
  return out;
}

json writeImportFilesResult(const records::FilemanagerImportFilesResult& result) {
  json out = json::object();
  out["outcomes"] = writeArray(result.outcomes, writeImportOutcome);
  return out;
}

json writeMoveItemsResult(const records::FilemanagerMoveItemsResult& result) {
  json out = json::object();
  out["paths"] = codec::writeValues(result.paths);
  return out;
}

json writeCreateImageResult(const records::FilemanagerCreateImageResult& result) {
  json out = json::object();
  out["path"] = result.path;
  return out;
}

json writeReadEntriesResult(const records::FilemanagerReadEntriesResult& result) {
  json out = json::object();
  out["items"] = writeArray(result.items, writeExportItem);
  return out;
}

json writeUndoResult(const records::FilemanagerUndoResult& result) {
  json out = json::object();
  out["description"] = result.description;
  return out;
}

json writeImageChangedEvent(const records::FilemanagerImageChangedEvent& event) {
  json out = json::object();
  out["image"] = event.image;
  return out;
}

}  // namespace velbra::requests::filemanager
