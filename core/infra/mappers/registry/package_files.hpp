#pragma once
// The registry's file work: reading a package file whole under a size limit, and replacing a
// file through a temporary one so that readers see the old or the new bytes, never a mix.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace velbra::infra::mappers {

inline constexpr std::uint64_t kPackageFileLimit = 2097152;

// CoreError "mappers.invalidPackage" naming the file for a failed size query, a file over
// the limit, one that cannot be opened or one that reads short.
std::vector<std::uint8_t> readPackageBytes(const std::filesystem::path& path,
                                           std::uint64_t limit = kPackageFileLimit);

// Writes path + ".tmp" (or, with uniqueTemporary, a name no other writer in this process uses
// at the same time) and renames it onto path. Plain std::runtime_error on failure; a failed
// rename removes the temporary file and leaves the old file as it was.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         bool uniqueTemporary = false);

// The file name as UTF-8 for messages; a name that is not UTF-8 is passed through as bytes.
std::string fileNameText(const std::filesystem::path& path);

// SHA-256 of a package's bytes in lower-case hex: what names one exact package, as the build
// lists those it ships and as the trial record remembers them.
std::string packageDigest(std::span<const std::uint8_t> bytes);

// True for an extension ".emap" in any ASCII case.
bool hasEmapExtension(const std::filesystem::path& path);

}  // namespace velbra::infra::mappers
