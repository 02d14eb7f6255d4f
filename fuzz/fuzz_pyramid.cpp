// Pyramid DOS: list, space and read every file of any catalog.

#include "fuzz_support.hpp"
#include "logic/filemanager/pyramid_file_system.hpp"

using namespace velbra::logic::filemanager;

namespace {

std::vector<std::uint8_t> formatted() {
  std::vector<std::uint8_t> image(143360, 0);
  PyramidFileSystem::formatDisk(image);
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::uint8_t> base = formatted();
  // Small inputs overwrite the VTOC and catalog track (17) onwards.
  const std::vector<std::uint8_t>& image =
      velbra::fuzz::imageFrom(data, size, base, 17 * 3584, 143360);
  auto fs = PyramidFileSystem::open(image);
  if (!fs) return 0;
  velbra::fuzz::tolerate([&] { fs->space(); });
  std::vector<velbra::contracts::filemanager::EntryInfo> entries;
  velbra::fuzz::tolerate([&] { entries = fs->list({}); });
  for (std::size_t i = 0; i < entries.size() && i < 16; ++i) {
    velbra::fuzz::tolerate([&] { fs->readFile({entries[i].name}); });
  }
  return 0;
}
