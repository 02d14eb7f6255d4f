// Apple Pascal: list, space and read every file of any directory.

#include "fuzz_support.hpp"
#include "logic/filemanager/pascal_file_system.hpp"

using namespace velbra::logic::filemanager;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::uint8_t> blank(143360, 0);
  // Small inputs become the directory (blocks 2-5 of a ProDOS-order image).
  const std::vector<std::uint8_t>& image = velbra::fuzz::imageFrom(data, size, blank, 1024, 100000);
  for (int order = 0; order < 2; ++order) {
    PascalFileSystem fs(image, {4, order == 0 ? 1 : 0, 35, 0});
    velbra::fuzz::tolerate([&] { fs.space(); });
    std::vector<velbra::contracts::filemanager::EntryInfo> entries;
    velbra::fuzz::tolerate([&] { entries = fs.list({}); });
    for (std::size_t i = 0; i < entries.size() && i < 16; ++i) {
      velbra::fuzz::tolerate([&] { fs.readFile({entries[i].name}); });
    }
  }
  return 0;
}
