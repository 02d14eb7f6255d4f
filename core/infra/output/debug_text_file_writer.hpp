#pragma once
// The debug files (traces, call logs, code/data logs) in the debug output folder, each written
// through a temporary file so a reader never sees half a file.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "contracts/output/debug_file_writer.hpp"
#include "infra/output/output_files.hpp"

namespace velbra::infra::output {

class DebugTextFileWriter final : public contracts::output::DebugFileWriter {
 public:
  explicit DebugTextFileWriter(OutputDirectoryProvider provider);

  void checkFileName(const std::string& name) const override;
  std::string writeLines(const std::string& name, const std::vector<std::string>& lines) override;
  std::string writeBytes(const std::string& name, std::span<const std::uint8_t> bytes) override;

 private:
  OutputFolder folder_;
};

}  // namespace velbra::infra::output
