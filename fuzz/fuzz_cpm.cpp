// Apple CP/M: list, space and read every file of any directory.

#include "fuzz_support.hpp"
#include "logic/filemanager/cpm_file_system.hpp"

using namespace velbra::logic::filemanager;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::uint8_t> blank(143360, 0xE5);
  // Small inputs become the directory track (track 3).
  const std::vector<std::uint8_t>& image =
      velbra::fuzz::imageFrom(data, size, blank, 3 * 4096, 100000);
  const int tracks = image.size() >= 163840 ? 40 : 35;
  for (int order = 0; order < 2; ++order) {
    CpmFileSystem fs(image, {5, order, tracks, 0});
    velbra::fuzz::tolerate([&] { fs.space(); });
    std::vector<velbra::contracts::filemanager::EntryInfo> entries;
    velbra::fuzz::tolerate([&] { entries = fs.list({}); });
    for (std::size_t i = 0; i < entries.size() && i < 16; ++i) {
      velbra::fuzz::tolerate([&] { fs.readFile({entries[i].name}); });
    }
  }
  return 0;
}
