#pragma once
// The single-instance protocol between two starts on one user-data folder:
// - run folder R = $XDG_RUNTIME_DIR/velbra, or /tmp/velbra-<uid>, private to the user;
// - key K = the first 16 hex digits of SHA-256 of the absolute user-data folder (UTF-8);
// - the primary listens on R/K.sock; R/K.startup serialises starts;
// - one message: u32 little-endian length, then "START" NUL cwd NUL arg1 NUL ... argN NUL;
// - the primary answers one byte 0x01 after its handler has run (also to a malformed message).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velbra::win32::platform::instance {

inline constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;

struct ForwardedStart {
  std::string workingFolder;
  std::vector<std::string> arguments;
};

// The folder's key: 16 lower-case hex digits.
std::string instanceKey(const std::filesystem::path& absoluteFolder);

// The absolute, normalised folder without a trailing separator: two spellings of one folder
// share one key.
std::filesystem::path canonicalFolder(const std::filesystem::path& folder);

// R, created private to the user when missing; empty when it cannot be made or is not a directory
// owned by this user (for the /tmp fallback also exactly mode 0700).
std::filesystem::path runFolder();

// The whole message with its length prefix; absent when it would exceed kMaxMessageBytes.
std::optional<std::string> buildStartMessage(std::string_view workingFolder,
                                             const std::vector<std::string>& arguments);

// What a message body (after the length) forwards; absent unless it begins "START" NUL. A working
// folder without its closing NUL is empty and then so are the arguments; an argument without its
// closing NUL is dropped; text that is not well-formed UTF-8 becomes empty.
std::optional<ForwardedStart> parseStartMessage(std::string_view body);

// True when the process at the other end of the connected Unix socket runs as this user.
bool peerIsSameUser(int fd);

// The working folder of this process, read whole; empty when it cannot be read.
std::string currentFolder();

}  // namespace velbra::win32::platform::instance
