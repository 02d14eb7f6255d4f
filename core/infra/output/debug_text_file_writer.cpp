#include "infra/output/debug_text_file_writer.hpp"

namespace velbra::infra::output {

namespace {
constexpr std::string_view kSaveFailure = "无法保存文件：";
}

DebugTextFileWriter::DebugTextFileWriter(OutputDirectoryProvider provider)
    : folder_(std::move(provider)) {}

void DebugTextFileWriter::checkFileName(const std::string& name) const {
  output::checkFileName(name);
}

std::string DebugTextFileWriter::writeLines(const std::string& name,
                                            const std::vector<std::string>& lines) {
  output::checkFileName(name);
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 1;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return folder_.save(name, {bytes, text.size()}, kSaveFailure);
}

std::string DebugTextFileWriter::writeBytes(const std::string& name,
                                            std::span<const std::uint8_t> bytes) {
  output::checkFileName(name);
  return folder_.save(name, bytes, kSaveFailure);
}

}  // namespace velbra::infra::output
