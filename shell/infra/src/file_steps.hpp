#pragma once
// Small file-system steps the installers and the user-data move share. None throws.

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace velbra::win32::infra::files {

// The system's text for an error, for the end of a user's message.
std::string systemMessage(const std::error_code& error);

// Creates or truncates `path` and writes `bytes`; false when opening, writing or closing failed.
bool writeBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);
inline bool writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  return writeBytes(path, bytes.data(), bytes.size());
}

// The whole file as bytes; empty when it cannot be read or is no regular file.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);

// Removes `path` and everything below it; errors are ignored.
void removeTree(const std::filesystem::path& path);

// `path` with `suffix` appended to its last element ("x" -> "x.tmp").
std::filesystem::path withSuffix(const std::filesystem::path& path, const std::string& suffix);

}  // namespace velbra::win32::infra::files
