#include "velbra/shell/ui/file_manager/file_kinds.hpp"
#include "lumet/ui/icon_ids.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace velbra::win32::ui {

namespace icon = lumet::ui::icon;

namespace {

struct TypeGroup {
  std::uint16_t icon;
  std::vector<std::string_view> types;
};

const std::vector<TypeGroup>& typeGroups() {
  static const std::vector<TypeGroup> groups = {
      {icon::kFileText, {"txt", "text", "t", "doc", "md", "log", "ini", "cfg"}},
      {icon::kFileCode, {"bas", "a", "i", "int", "asm", "s", "c", "h", "inc", "src", "bat", "cmd"}},
      {icon::kBinary, {"exe", "com", "sys", "bin", "b", "obj", "dll", "rel", "r", "ovl", "drv"}},
      {icon::kPhoto, {"bmp", "gif", "jpg", "png", "pcx", "pic", "pac", "shr"}},
      {icon::kPlayAccent, {"nes"}},
      {icon::kDeviceAudioTape, {"m4a", "mp3", "wav", "aac", "flac", "ogg", "opus", "mp4", "mka"}},
      {icon::kFileZip, {"zip", "arc", "lzh", "sit"}},
  };
  return groups;
}

lumet::ui::MenuItem action(std::string id, std::string label, std::uint16_t icon) {
  lumet::ui::MenuItem item;
  item.id = std::move(id);
  item.label = std::move(label);
  item.icon = icon;
  return item;
}

}  // namespace

std::uint16_t nodeIcon(const contracts::FileTreeNodeView& node) {
  if (node.directory) return icon::kFolder;
  if (node.kind == "unsupported") return 34;
  if (node.kind == "cartridge") return 52;
  if (node.kind == "audio") return 25;
  if (node.kind == "picture") return 51;
  return 26;
}

std::uint16_t entryIcon(const contracts::FileEntryView& entry) {
  if (entry.directory) return icon::kFolder;
  std::string type = entry.type;
  for (char& c : type) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const TypeGroup& group : typeGroups()) {
    if (std::find(group.types.begin(), group.types.end(), type) != group.types.end())
      return group.icon;
  }
  return icon::kFile;
}

std::vector<lumet::ui::MenuItem> fileOpenActions(const std::string& kind) {
  std::vector<lumet::ui::MenuItem> items;
  if (kind == "floppy") {
    items.push_back(action("load", "载入软驱 A", icon::kDeviceFloppy));
    items.push_back(action("loadB", "载入软驱 B", icon::kDeviceFloppy));
  } else if (kind == "cartridge") {
    items.push_back(action("runCartridge", "运行卡带", icon::kPlayerPlay));
  } else if (kind == "audio") {
    items.push_back(action("loadTape", "载入磁带", icon::kDeviceAudioTape));
  } else if (kind == "picture") {
    items.push_back(action("preview", "预览", icon::kEye));
  }
  items.push_back(action("reveal", "在文件管理器中显示", icon::kFolderOpen));
  return items;
}

bool runOpenAction(contracts::FileManagerModel& model, const std::string& id,
                   const std::string& path) {
  if (id == "load") {
    model.loadIntoDrive(path, 0);
  } else if (id == "loadB") {
    model.loadIntoDrive(path, 1);
  } else if (id == "runCartridge") {
    model.runCartridge(path);
  } else if (id == "loadTape") {
    model.loadTape(path);
  } else if (id == "preview") {
    model.openFile(path);
  } else if (id == "reveal") {
    model.revealImage(path);
  } else {
    return false;
  }
  return true;
}

std::string joinRootPath(const std::string& root, const std::string& path) {
  // The library lives on a POSIX file system: the separator stays "/".
  std::string base = root;
  while (!base.empty() && (base.back() == '/' || base.back() == '\\')) base.pop_back();
  return base + "/" + path;
}

}  // namespace velbra::win32::ui
