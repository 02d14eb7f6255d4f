#include "velbra/shell/logic/filemanager/file_manager_readers.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "velbra/shell/logic/filemanager/file_manager_texts.hpp"

namespace velbra::win32::logic {

using nlohmann::json;

namespace {

const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Any JSON integer as a signed 64-bit value (an unsigned one above its range reads as negative).
std::optional<std::int64_t> signedInteger(const json& object, std::string_view key) {
  const auto* field = member(object, key);
  if (!field) return std::nullopt;
  if (field->is_number_unsigned()) return static_cast<std::int64_t>(field->get<std::uint64_t>());
  if (field->is_number_integer()) return field->get<std::int64_t>();
  return std::nullopt;
}

// An optional int32 field: its value when it is an integer within range, else the fallback.
std::int32_t optionalInt32(const json& object, std::string_view key, std::int32_t fallback) {
  const auto value = signedInteger(object, key);
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max())
    return fallback;
  return static_cast<std::int32_t>(*value);
}

bool readTreeNode(const json& element, contracts::FileTreeNodeView& node) {
  return element.is_object() && readStringField(element, "path", node.path) &&
         readStringField(element, "name", node.name) &&
         readBoolField(element, "directory", node.directory) &&
         readStringField(element, "kind", node.kind) &&
         readUnsignedField(element, "size", node.size);
}

bool readEntry(const json& element, contracts::FileEntryView& entry) {
  std::uint64_t size = 0;
  bool allocated = false;
  if (!element.is_object() || !readStringField(element, "name", entry.name) ||
      !readBoolField(element, "directory", entry.directory) ||
      !readStringField(element, "type", entry.type) || !readUnsignedField(element, "size", size) ||
      !readBoolField(element, "sizeIsAllocated", allocated) ||
      !readStringField(element, "modified", entry.modified) ||
      !readBoolField(element, "locked", entry.locked))
    return false;
  if (!entry.directory) entry.size = entrySizeText(size, allocated);
  return true;
}

}  // namespace

bool readBoolField(const json& object, std::string_view key, bool& out) {
  const auto* field = member(object, key);
  if (!field || !field->is_boolean()) return false;
  out = field->get<bool>();
  return true;
}

bool readStringField(const json& object, std::string_view key, std::string& out) {
  const auto* field = member(object, key);
  if (!field || !field->is_string()) return false;
  out = field->get<std::string>();
  return true;
}

bool readUnsignedField(const json& object, std::string_view key, std::uint64_t& out) {
  const auto value = signedInteger(object, key);
  if (!value || *value < 0) return false;
  out = static_cast<std::uint64_t>(*value);
  return true;
}

std::optional<FileTreeResult> readTreeResult(const json& result) {
  if (!result.is_object()) return std::nullopt;
  FileTreeResult read;
  readStringField(result, "root", read.root);  // null or absent: no root, not an error
  if (!readBoolField(result, "available", read.available)) return std::nullopt;
  const auto* nodes = member(result, "nodes");
  if (!nodes || !nodes->is_array()) return std::nullopt;
  for (const auto& element : *nodes) {
    contracts::FileTreeNodeView node;
    if (!readTreeNode(element, node)) return std::nullopt;
    read.nodes.push_back(std::move(node));
  }
  return read;
}

std::optional<FileListingResult> readListingResult(const json& result) {
  const auto* fileSystem = member(result, "fileSystem");
  if (!fileSystem || !fileSystem->is_object()) return std::nullopt;
  FileListingResult read;
  if (!readStringField(*fileSystem, "format", read.format) ||
      !readStringField(*fileSystem, "formatName", read.formatName) ||
      !readBoolField(*fileSystem, "writable", read.writable) ||
      !readBoolField(*fileSystem, "subdirectories", read.subdirectories))
    return std::nullopt;
  read.sectorsPerTrack = optionalInt32(*fileSystem, "sectorsPerTrack", 0);
  read.drive = optionalInt32(result, "drive", -1);
  readStringField(result, "readOnlyReason", read.readOnlyReason);
  std::uint64_t undoDepth = 0;
  if (!readUnsignedField(result, "undoDepth", undoDepth) ||
      !readUnsignedField(result, "capacity", read.capacity) ||
      !readUnsignedField(result, "freeSpace", read.freeSpace))
    return std::nullopt;
  if (undoDepth > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    return std::nullopt;
  read.undoDepth = static_cast<std::int32_t>(undoDepth);
  const auto* entries = member(result, "entries");
  if (!entries || !entries->is_array()) return std::nullopt;
  for (const auto& element : *entries) {
    contracts::FileEntryView entry;
    if (!readEntry(element, entry)) return std::nullopt;
    read.entries.push_back(std::move(entry));
  }
  return read;
}

std::optional<std::vector<contracts::BlankImageKind>> readBlankKinds(const json& result) {
  const auto* kinds = member(result, "kinds");
  if (!kinds || !kinds->is_array()) return std::nullopt;
  std::vector<contracts::BlankImageKind> read;
  for (const auto& element : *kinds) {
    contracts::BlankImageKind kind;
    if (!element.is_object() || !readStringField(element, "id", kind.id) ||
        !readStringField(element, "title", kind.title))
      return std::nullopt;
    read.push_back(std::move(kind));
  }
  return read;
}

std::optional<std::vector<contracts::DiskExportItem>> readExportItems(const json& result) {
  const auto* items = member(result, "items");
  if (!items || !items->is_array()) return std::nullopt;
  std::vector<contracts::DiskExportItem> read;
  for (const auto& element : *items) {
    if (!element.is_object()) return std::nullopt;
    const auto* path = member(element, "path");
    if (!path || !path->is_array() || path->empty()) return std::nullopt;
    contracts::DiskExportItem item;
    bool first = true;
    for (const auto& name : *path) {
      if (!name.is_string()) return std::nullopt;
      if (!first) item.path += '/';
      item.path += name.get<std::string>();
      first = false;
    }
    std::string content;
    if (!readBoolField(element, "directory", item.directory) ||
        !readStringField(element, "content", content))
      return std::nullopt;
    if (!item.directory) {
      auto bytes = decodeStrictBase64(content);
      if (!bytes) return std::nullopt;
      item.content = std::move(*bytes);
    }
    read.push_back(std::move(item));
  }
  return read;
}

}  // namespace velbra::win32::logic
