#include "infra/output/output_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <stdexcept>
#include <system_error>

#include "platform/utf8_path.hpp"
#include "shared/core_error.hpp"

namespace velbra::infra::output {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameBytes = 100;

bool isNameByte(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '-' || c == '.' || c == '_';
}

char upper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsIgnoringCase(std::string_view text, std::string_view upperCase) noexcept {
  if (text.size() != upperCase.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (upper(text[i]) != upperCase[i]) return false;
  }
  return true;
}

// Windows opens these devices whatever folder or extension the name carries.
bool isDeviceName(std::string_view stem) noexcept {
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (equalsIgnoringCase(stem, device)) return true;
  }
  if (stem.size() != 4 || stem[3] < '1' || stem[3] > '9') return false;
  return equalsIgnoringCase(stem.substr(0, 3), "COM") ||
         equalsIgnoringCase(stem.substr(0, 3), "LPT");
}

// The whole buffer into the descriptor, then to the disk.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return ::fsync(fd) == 0;
}

// `created` turns true once the file exists, so a failure removes only what this save made.
void writeTemporary(const fs::path& path, std::span<const std::uint8_t> bytes, bool& created) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("无法写入文件");
  created = true;
  const bool written = writeAll(fd, bytes);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) throw std::runtime_error("无法写入文件");
}

// So the rename itself survives a crash; a folder that cannot be synced is no failure of the save.
void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool isValidFileName(std::string_view name) noexcept {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  for (char end : {name.front(), name.back()}) {
    if (end == '.' || end == ' ') return false;
  }
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    if (!isNameByte(c)) return false;
  }
  return !isDeviceName(name.substr(0, name.find('.')));
}

void checkFileName(std::string_view name) {
  if (!isValidFileName(name)) {
    throw shared::CoreError(
        "output.invalidFileName",
        "文件名只能含字母、数字、点、下划线、短横线与空格，不能含目录，不能以点或空格开头与结尾");
  }
}

// Holds one target path in the busy set for the length of a save.
class OutputFolder::Claim {
 public:
  Claim(OutputFolder& folder, fs::path target) : folder_(folder), target_(std::move(target)) {
    std::unique_lock guard(folder_.lock_);
    folder_.released_.wait(guard, [&] { return !folder_.busy_.contains(target_); });
    folder_.busy_.insert(target_);
  }
  ~Claim() {
    {
      std::lock_guard guard(folder_.lock_);
      folder_.busy_.erase(target_);
    }
    folder_.released_.notify_all();
  }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

 private:
  OutputFolder& folder_;
  fs::path target_;
};

OutputFolder::OutputFolder(OutputDirectoryProvider provider) : provider_(std::move(provider)) {}

std::string OutputFolder::save(std::string_view name, std::span<const std::uint8_t> bytes,
                               std::string_view failurePrefix) {
  try {
    const fs::path folder = provider_();
    fs::create_directories(folder);
    const fs::path target = folder / platform::pathFromUtf8(name);
    fs::path temporary = target;
    temporary += ".tmp";
    Claim claim(*this, target);
    bool created = false;
    try {
      writeTemporary(temporary, bytes, created);
      fs::rename(temporary, target);
    } catch (...) {
      // Removed while the claim is held: a waiting save of the same name may reuse the name.
      std::error_code ignored;
      if (created) fs::remove(temporary, ignored);
      throw;
    }
    syncFolder(folder);
    return platform::pathToUtf8(fs::absolute(target));
  } catch (const std::exception& error) {
    throw shared::CoreError("output.fileFailed", std::string(failurePrefix) + error.what());
  }
}

}  // namespace velbra::infra::output
