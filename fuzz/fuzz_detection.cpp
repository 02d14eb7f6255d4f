// Detection: any bytes, under each extension, give a file system or a description; an opened
// file system lists its root.

#include <string_view>

#include "fuzz_support.hpp"
#include "logic/filemanager/disk_detection.hpp"

using namespace velbra::logic::filemanager;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::uint8_t> prodos = createBlankImage("prodos");
  // Small inputs overlay the start of a 140 KB image (boot blocks, volume directory).
  for (std::string_view ext : {"dsk", "po", "img", "nib"}) {
    std::vector<std::uint8_t> image = velbra::fuzz::imageFrom(data, size, prodos, 0, 4096);
    const DetectedImage found = openDiskFileSystem(image, ext, nullptr);
    if (found.format.empty()) std::abort();
    if (found.fileSystem) velbra::fuzz::tolerate([&] { found.fileSystem->list({}); });
  }
  return 0;
}
