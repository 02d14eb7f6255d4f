#include "linux/single_instance_protocol.hpp"

#include <openssl/evp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "velbra/shell/platform/environment.hpp"
#include "velbra/shell/platform/text.hpp"

namespace velbra::win32::platform::instance {

namespace {

bool isPrivateFolder(const std::filesystem::path& folder, bool exactMode) {
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) return false;
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return false;
  return !exactMode || (status.st_mode & 07777) == 0700;
}

void appendPart(std::string& out, std::string_view part) {
  out.append(part);
  out.push_back('\0');
}

}  // namespace

std::filesystem::path canonicalFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(folder, error);
  if (error) full = folder;
  full = full.lexically_normal();
  std::string text = full.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return std::filesystem::path(text);
}

std::string instanceKey(const std::filesystem::path& absoluteFolder) {
  const std::string& text = absoluteFolder.native();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1 ||
      length < 8) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (int i = 0; i < 8; ++i) {
    key.push_back(kHex[digest[i] >> 4]);
    key.push_back(kHex[digest[i] & 0xF]);
  }
  return key;
}

std::filesystem::path runFolder() {
  if (auto runtime = environmentVariable("XDG_RUNTIME_DIR");
      runtime && std::filesystem::path(*runtime).is_absolute()) {
    const std::filesystem::path folder = std::filesystem::path(*runtime) / "velbra";
    ::mkdir(folder.c_str(), 0700);
    return isPrivateFolder(folder, false) ? folder : std::filesystem::path();
  }
  // /tmp is shared by every user: the folder must be ours alone, or someone else could listen
  // in the primary's place.
  const std::filesystem::path folder = "/tmp/velbra-" + std::to_string(::geteuid());
  ::mkdir(folder.c_str(), 0700);
  return isPrivateFolder(folder, true) ? folder : std::filesystem::path();
}

std::optional<std::string> buildStartMessage(std::string_view workingFolder,
                                             const std::vector<std::string>& arguments) {
  std::string body;
  appendPart(body, "START");
  appendPart(body, strictUtf8(workingFolder));
  for (const std::string& argument : arguments) {
    appendPart(body, strictUtf8(argument));
    if (body.size() > kMaxMessageBytes) return std::nullopt;
  }
  if (body.size() > kMaxMessageBytes) return std::nullopt;
  std::string message(4, '\0');
  const auto size = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) message[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  message += body;
  return message;
}

std::optional<ForwardedStart> parseStartMessage(std::string_view body) {
  constexpr std::string_view kTag("START\0", 6);
  if (body.substr(0, kTag.size()) != kTag) return std::nullopt;
  ForwardedStart start;
  std::string_view rest = body.substr(kTag.size());
  std::size_t end = rest.find('\0');
  if (end == std::string_view::npos) return start;
  start.workingFolder = strictUtf8(rest.substr(0, end));
  rest.remove_prefix(end + 1);
  while ((end = rest.find('\0')) != std::string_view::npos) {
    start.arguments.push_back(strictUtf8(rest.substr(0, end)));
    rest.remove_prefix(end + 1);
  }
  return start;
}

bool peerIsSameUser(int fd) {
  struct ucred credentials {};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof credentials) {
    return false;
  }
  return credentials.uid == ::geteuid();
}

std::string currentFolder() {
  std::string buffer(260, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE || buffer.size() >= (std::size_t{1} << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace velbra::win32::platform::instance
