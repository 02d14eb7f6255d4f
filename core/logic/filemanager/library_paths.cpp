#include "logic/filemanager/library_paths.hpp"

#include <array>

#include "logic/filemanager/file_system_errors.hpp"
#include "logic/filemanager/text_helpers.hpp"

namespace velbra::logic::filemanager {
namespace {

bool hasControlByte(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

}  // namespace

void checkRelativePath(std::string_view path) {
  const auto refuse = [&] { raise(errc::kInvalidPath, "路径不合格：" + std::string(path)); };
  if (path.empty() || path.front() == '/' || path.find_first_of("\\:") != std::string_view::npos) {
    refuse();
  }
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = path.find('/', begin);
    const auto segment = path.substr(begin, end == std::string_view::npos ? end : end - begin);
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find_first_of("<>\"|?*") != std::string_view::npos || hasControlByte(segment)) {
      refuse();
    }
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
}

void checkName(std::string_view name) {
  if (name.empty() || name.size() > 255) {
    raise(errc::kInvalidName, "名称不能为空，也不能超过 255 个字节");
  }
  if (name.find_first_of("<>:\"/\\|?*") != std::string_view::npos || hasControlByte(name)) {
    raise(errc::kInvalidName, "名称不能包含下面任何字符：\\ / : * ? \" < > |");
  }
  if (name.back() == ' ' || name.back() == '.' || name == "." || name == ".." ||
      isReservedName(name)) {
    raise(errc::kInvalidName, "这个名称不能用：" + std::string(name));
  }
}

bool isReservedName(std::string_view name) {
  const std::string stem = toLowerAscii(name.substr(0, name.find('.')));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

std::string joinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string joined(folder);
  joined += '/';
  joined += name;
  return joined;
}

std::string parentPath(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string extensionOf(std::string_view path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return {};
  }
  return toLowerAscii(path.substr(dot + 1));
}

std::optional<LibraryKind> kindOfExtension(std::string_view extension) {
  struct Row {
    LibraryKind kind;
    std::array<std::string_view, 12> extensions;
  };
  static constexpr std::array<Row, 4> kRows{{
      {LibraryKind::floppy,
       {"img", "ima", "vfd", "dsk", "flp", "do", "po", "d13", "2mg", "2img", "nib", "woz"}},
      {LibraryKind::cartridge, {"nes"}},
      {LibraryKind::audio, {"m4a", "mp3", "wav", "aac", "flac", "ogg", "opus", "mp4", "mka"}},
      {LibraryKind::picture, {"png"}},
  }};
  if (extension.empty()) return std::nullopt;
  for (const auto& row : kRows) {
    for (const auto candidate : row.extensions) {
      if (candidate == extension) return row.kind;
    }
  }
  return std::nullopt;
}

std::optional<LibraryKind> kindOfPath(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return kindOfExtension(toLowerAscii(name.substr(dot + 1)));
}

}  // namespace velbra::logic::filemanager
