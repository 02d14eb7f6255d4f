// Detection: any bytes, under each extension, give a file system or a description; an opened
// file system lists its root. The first byte picks the extension, so a run detects once.

#include <string_view>

#include "fuzz_support.hpp"
#include "logic/filemanager/disk_detection.hpp"

using namespace velbra::logic::filemanager;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::vector<std::uint8_t> prodos = createBlankImage("prodos");
  static constexpr std::string_view kExtensions[] = {"dsk", "po", "img", "nib"};
  const std::string_view ext = kExtensions[data[0] % 4];
  // Small inputs overlay the start of a 140 KB image (boot blocks, volume directory).
  std::vector<std::uint8_t>& image = velbra::fuzz::imageFrom(data + 1, size - 1, prodos, 0, 4096);
  const DetectedImage found = openDiskFileSystem(image, ext, nullptr);
  if (found.format.empty()) std::abort();
  if (found.fileSystem) velbra::fuzz::tolerate([&] { found.fileSystem->list({}); });
  return 0;
}
