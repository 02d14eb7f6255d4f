#pragma once
// Files that debugging features write for the user (traces, call logs, code/data logs) into the
// debug output folder. Callers give only a bare file name, never a folder; the writer answers
// with the absolute path of the written file in UTF-8.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velbra::contracts::output {

class DebugFileWriter {
 public:
  virtual ~DebugFileWriter() = default;

  // CoreError "output.invalidFileName" unless the name is a valid bare file name.
  virtual void checkFileName(const std::string& name) const = 0;
  // Each line ended by one line feed. CoreError "output.invalidFileName" or "output.fileFailed".
  virtual std::string writeLines(const std::string& name,
                                 const std::vector<std::string>& lines) = 0;
  virtual std::string writeBytes(const std::string& name, std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace velbra::contracts::output
