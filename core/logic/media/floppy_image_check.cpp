#include "logic/media/floppy_image_check.hpp"

#include <cstring>

#include "contracts/media/floppy_image_store.hpp"
#include "logic/filemanager/sector_image.hpp"
#include "shared/core_error.hpp"

namespace velbra::logic::media {
namespace {

bool startsWith(std::span<const std::uint8_t> image, const char* magic, std::size_t size) {
  return image.size() >= size && std::memcmp(image.data(), magic, size) == 0;
}

}  // namespace

void requireFloppyImage(std::span<const std::uint8_t> image, const std::string& path) {
  if (image.empty()) throw shared::CoreError("media.imageInvalid", "镜像文件是空的：" + path);
  if (image.size() > contracts::media::kMaxFloppyImageBytes) {
    throw shared::CoreError("media.imageInvalid", "镜像文件超过 16 MB，不是软盘镜像：" + path);
  }
  // Apple sector images with a few stray bytes at the end are still read by the library.
  if (image.size() % 256 == 0 || filemanager::sectorImageTracks(image.size()) != 0) return;
  if (startsWith(image, "WOZ1\xFF\n\r\n", 8) || startsWith(image, "WOZ2\xFF\n\r\n", 8) ||
      startsWith(image, "2IMG", 4)) {
    return;
  }
  if (filemanager::unwrapSectorImage(image).offset != 0) return;  // MacBinary II
  throw shared::CoreError("media.imageInvalid",
                          "文件的大小和格式都不像软盘镜像，没有放进软驱：" + path);
}

}  // namespace velbra::logic::media
