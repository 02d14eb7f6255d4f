#include "velbra/shell/logic/filemanager/file_manager_texts.hpp"

#include <cstdio>
#include <set>

namespace velbra::win32::logic {

namespace {

std::string asciiUpper(std::string text) {
  for (auto& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

std::string errorText(const contracts::CoreReply& reply) {
  return reply.message.empty() ? reply.code : reply.message;
}

std::string fileNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

std::string rebasePath(const std::string& path, const std::string& from, const std::string& to) {
  if (path == from) return to;
  if (path.size() > from.size() && path.compare(0, from.size(), from) == 0 &&
      path[from.size()] == '/')
    return to + path.substr(from.size());
  return path;
}

bool isAtOrUnder(const std::string& path, const std::string& base) {
  return rebasePath(path, base, "") != path;
}

std::string selectionSubject(const std::vector<std::string>& names) {
  return names.size() == 1 ? "“" + names.front() + "”"
                           : "选中的 " + std::to_string(names.size()) + " 项";
}

bool confirmMove(contracts::Confirmation& confirmation, const std::vector<std::string>& names,
                 const std::string& targetText) {
  return confirmation.ask("移动", "把" + selectionSubject(names) + "移动到" + targetText + "？");
}

std::string moveTargetText(const std::string& target) {
  return target.empty() ? std::string("目录") : "文件夹“" + fileNameOf(target) + "”";
}

std::vector<std::string> leafNames(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  names.reserve(paths.size());
  for (const auto& path : paths) names.push_back(fileNameOf(path));
  return names;
}

std::string formatNumber(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text(buffer);
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

std::string newDirectoryName(const std::vector<contracts::FileEntryView>& entries) {
  std::set<std::string> taken;
  for (const auto& entry : entries) taken.insert(asciiUpper(entry.name));
  std::string candidate = "NEWDIR";
  // Past NEWDIR999 the core refuses the existing name and the user sees that.
  for (int n = 1; taken.count(candidate) && n <= 999; ++n) candidate = "NEWDIR" + std::to_string(n);
  return candidate;
}

std::string upperExtension(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string{} : asciiUpper(name.substr(dot + 1));
}

std::string extensionOf(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string{} : name.substr(dot + 1);
}

std::string entrySizeText(std::uint64_t size, bool allocated) {
  const std::string digits = std::to_string(size);
  std::string text = allocated ? "≈" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string byteSizeText(std::uint64_t bytes) {
  if (bytes >= 1048576) return formatNumber(static_cast<double>(bytes) / 1048576.0, 2) + " MB";
  if (bytes >= 1024) return formatNumber(static_cast<double>(bytes) / 1024.0, 1) + " KB";
  return std::to_string(bytes) + " 字节";
}

}  // namespace velbra::win32::logic
