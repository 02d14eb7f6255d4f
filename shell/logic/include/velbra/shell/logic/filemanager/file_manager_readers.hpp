#pragma once
// Strict readers of the file manager's replies: any broken rule rejects the whole result, and the
// controller shows a fixed text that names what it read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velbra/shell/contracts/file_manager_model.hpp"
#include "velbra/shell/platform/base64.hpp"

namespace velbra::win32::logic {

struct FileTreeResult {
  std::string root;  // empty when the core sends null or no string
  bool available = false;
  std::vector<contracts::FileTreeNodeView> nodes;
};

struct FileListingResult {
  std::string format;
  std::string formatName;
  bool writable = false;
  bool subdirectories = false;
  std::int32_t sectorsPerTrack = 0;
  std::uint64_t capacity = 0;
  std::uint64_t freeSpace = 0;
  std::int32_t drive = -1;
  std::string readOnlyReason;
  std::int32_t undoDepth = 0;
  std::vector<contracts::FileEntryView> entries;
};

// Each succeeds only when the key is there with a value of its type; `out` stays as it was else.
bool readBoolField(const nlohmann::json& object, std::string_view key, bool& out);
bool readStringField(const nlohmann::json& object, std::string_view key, std::string& out);
// A JSON integer (not a floating-point number) that is zero or more.
bool readUnsignedField(const nlohmann::json& object, std::string_view key, std::uint64_t& out);

std::optional<FileTreeResult> readTreeResult(const nlohmann::json& result);
std::optional<FileListingResult> readListingResult(const nlohmann::json& result);
std::optional<std::vector<contracts::BlankImageKind>> readBlankKinds(const nlohmann::json& result);
std::optional<std::vector<contracts::DiskExportItem>> readExportItems(const nlohmann::json& result);
using platform::decodeStrictBase64;

}  // namespace velbra::win32::logic
