#pragma once
// The media library's shell requests: the window names library entries by relative paths and
// dropped files by ids; these handlers turn them into full paths and send the core's
// path-bearing file-manager, media and cartridge methods.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velbra/shell/contracts/core_gateway.hpp"
#include "velbra/shell/contracts/directory_opener.hpp"
#include "velbra/shell/contracts/dropped_files.hpp"
#include "velbra/shell/contracts/file_dialog.hpp"
#include "velbra/shell/contracts/recent_cartridges.hpp"
#include "velbra/shell/contracts/shell_state.hpp"
#include "velbra/shell/entry/main_request_router.hpp"

namespace velbra::win32::entry {

struct FileManagerDependencies {
  contracts::CoreGateway& gateway;
  contracts::FileDialog& fileDialog;
  contracts::DroppedFilesService& droppedFiles;
  contracts::DirectoryOpener& directoryOpener;
  contracts::ShellStateService& shellState;
  contracts::RecentCartridgesService& recentCartridges;
};

// `directory` as a folder inside a disk image: at most 64 names of 1 to 255 bytes.
std::vector<std::string> readDirectoryNames(const nlohmann::json& params);
// `droppedIds`: 1 to 1000 ids, each from 1 to the largest signed 64-bit value.
std::vector<std::uint64_t> readDroppedIds(const nlohmann::json& params);
// `directory` as a folder of the library: at most 1024 bytes, empty for the library itself.
std::string readDirectoryPath(const nlohmann::json& params);
// The dropped files' paths in id order; at the first id without a path it replies
// "filemanager.droppedNotFound" and gives nothing.
std::optional<std::vector<std::string>> resolveDroppedPaths(const FileManagerDependencies& deps,
                                                            const nlohmann::json& params,
                                                            const contracts::ReplyFunction& reply);

ShellRequestHandlers createFileManagerHandlers(FileManagerDependencies deps);

}  // namespace velbra::win32::entry
