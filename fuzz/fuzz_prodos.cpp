// ProDOS: list every folder, read every file, and try changes that must either succeed or
// leave the image untouched.

#include <string>

#include "fuzz_support.hpp"
#include "logic/filemanager/prodos_file_system.hpp"

using namespace velbra::logic::filemanager;
using velbra::contracts::filemanager::EntryInfo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Small inputs become the volume directory and bitmap (blocks 2-6, block order) of a 64 KB
  // volume of 128 blocks: room for files and folders, and below the size the sanitizer's
  // allocator maps afresh for every copy (the reader and the checks copy the image several times
  // a run). Whole images of a 140 KB disk or more come as they are.
  constexpr int kSmallTracks = 16;
  static const std::vector<std::uint8_t> blank = [] {
    std::vector<std::uint8_t> image(kSmallTracks * 4096, 0);
    ProDosFileSystem::formatVolume(image, "FUZZ");
    return image;
  }();
  constexpr std::size_t kWholeFrom = 100000;
  std::vector<std::uint8_t>& image = velbra::fuzz::imageFrom(data, size, blank, 1024, kWholeFrom);
  ProDosFileSystem fs(image, {3, 1, size >= kWholeFrom ? 35 : kSmallTracks, 0}, true);
  velbra::fuzz::tolerate([&] { fs.space(); });
  velbra::fuzz::walkAll(fs);
  const std::uint8_t bytes[600] = {1, 2, 3};
  velbra::fuzz::refusedChangeKeepsImage(image, [&] { fs.writeFile({}, "new.txt", bytes); });
  std::vector<EntryInfo> root;
  velbra::fuzz::tolerate([&] { root = fs.list({}); });
  if (!root.empty()) {
    velbra::fuzz::refusedChangeKeepsImage(image, [&] { fs.rename({root[0].name}, "RENAMED"); });
    velbra::fuzz::refusedChangeKeepsImage(image, [&] { fs.remove({root[0].name}); });
  }
  velbra::fuzz::refusedChangeKeepsImage(image, [&] { fs.createFolder({}, "DIR"); });
  return 0;
}
