#include "infra/cartridges/disk_cartridge_file_reader.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/utf8_path.hpp"
#include "shared/core_error.hpp"

namespace velbra::infra::cartridges {

namespace fs = std::filesystem;
using shared::CoreError;

std::vector<std::uint8_t> DiskCartridgeFileReader::read(std::string_view path) {
  const fs::path file = platform::pathFromUtf8(path);
  const std::string named(path);
  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  if (error || !fs::exists(status)) {
    throw CoreError("cartridges.fileNotFound", "找不到文件：" + named);
  }
  if (!fs::is_regular_file(status)) {
    throw CoreError("cartridges.fileUnreadable", "不是普通文件：" + named);
  }
  const std::uintmax_t size = fs::file_size(file, error);
  if (error) throw CoreError("cartridges.fileUnreadable", "无法读取文件：" + named);
  if (size > kCartridgeFileLimit) {
    throw CoreError("cartridges.unsupportedFormat", "文件超过 64 MB，不是 NES 卡带：" + named);
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw CoreError("cartridges.fileUnreadable", "无法打开文件：" + named);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) {
    throw CoreError("cartridges.fileUnreadable", "读取文件时中断：" + named);
  }
  return bytes;
}

}  // namespace velbra::infra::cartridges
