// Apple CP/M: list, space and read the files of any directory. An extent names its place in the
// file, so one 32-byte entry makes a sparse file of up to 32 MB, zero-filled when read: files are
// read within a budget of 160 KB a layout, which the data area of any 40-track disk fits.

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
    int entries = 64;
    std::uint64_t bytes = 160 * 1024;
    velbra::fuzz::walk(fs, {}, 0, entries, bytes);
  }
  return 0;
}
