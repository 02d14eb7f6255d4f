#pragma once
// What the debug files and the screenshots share: the file-name rule and the saving of a whole
// file into the output folder through a temporary file.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace velbra::infra::output {

// Called on every save, so a changed folder preference takes effect at the next file.
using OutputDirectoryProvider = std::function<std::filesystem::path()>;

// 1 to 100 bytes of ASCII letters, digits, space, "-", "." and "_"; no leading or trailing dot
// or space, no ".."; the part before the first dot is not a DOS device name (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, in any case). Such a name is safe to join to the folder on any system.
bool isValidFileName(std::string_view name) noexcept;

// CoreError "output.invalidFileName" for a name that breaks the rule.
void checkFileName(std::string_view name);

class OutputFolder {
 public:
  explicit OutputFolder(OutputDirectoryProvider provider);

  // Writes `bytes` as `name` (a name that passed the rule) into the folder the provider names,
  // creating it with its parents: first to name + ".tmp", flushed to disk, then renamed over the
  // target. Returns the absolute path in UTF-8. Any failure is CoreError "output.fileFailed" with
  // `failurePrefix` and the failure's text; the target then keeps its old content and no
  // temporary file is left behind.
  std::string save(std::string_view name, std::span<const std::uint8_t> bytes,
                   std::string_view failurePrefix);

 private:
  class Claim;

  OutputDirectoryProvider provider_;
  // Two saves of one target would share its temporary file: the later one waits.
  std::mutex lock_;
  std::condition_variable released_;
  std::set<std::filesystem::path> busy_;
};

}  // namespace velbra::infra::output
