#pragma once
// Shared pieces of the fuzz targets: CoreErrors are the readers' answer to bad input, anything
// else (a crash, a sanitizer report, a changed image after a refused change) is a finding.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shared/core_error.hpp"

namespace velbra::fuzz {

inline void tolerate(const std::function<void()>& call) {
  try {
    call();
  } catch (const shared::CoreError&) {
  }
}

// A refused change must leave the image as it was. The copy and the run's image (imageFrom)
// live in buffers kept from run to run: fresh 140 KB buffers cost every run page faults that
// took most of a disk target's time.
inline void refusedChangeKeepsImage(std::vector<std::uint8_t>& image,
                                    const std::function<void()>& change) {
  static std::vector<std::uint8_t> before;
  before.assign(image.begin(), image.end());
  try {
    change();
  } catch (const shared::CoreError&) {
    if (image != before) {
      std::fprintf(stderr, "a refused change altered the image\n");
      std::abort();
    }
  }
}

// Lists every folder (up to four deep) and reads every file, within an entry budget and a budget
// of bytes read: a small image may list sparse files of megabytes, and reading a few of them
// reaches all the code that many would.
template <class FileSystem>
void walk(FileSystem& fs, const std::vector<std::string>& folder, int depth, int& budget,
          std::uint64_t& bytesLeft) {
  decltype(fs.list(folder)) entries;
  tolerate([&] { entries = fs.list(folder); });
  for (std::size_t i = 0; i < entries.size() && budget > 0; ++i, --budget) {
    auto path = folder;
    path.push_back(entries[i].name);
    if (entries[i].directory && depth < 4) {
      walk(fs, path, depth + 1, budget, bytesLeft);
    } else if (entries[i].size <= bytesLeft) {
      bytesLeft -= entries[i].size;
      tolerate([&] { fs.readFile(path); });
    }
  }
}

// walk() from the root with the usual budgets: 64 entries, 1 MB read.
template <class FileSystem>
void walkAll(FileSystem& fs) {
  int budget = 64;
  std::uint64_t bytesLeft = 1 << 20;
  walk(fs, {}, 0, budget, bytesLeft);
}

// The run's image: small inputs are laid over a prepared image at the given offset; large ones
// are the image. The buffer is the same from run to run.
inline std::vector<std::uint8_t>& imageFrom(const std::uint8_t* data, std::size_t size,
                                            const std::vector<std::uint8_t>& base,
                                            std::size_t overlayAt, std::size_t wholeFrom) {
  static std::vector<std::uint8_t> image;
  if (size >= wholeFrom) {
    image.assign(data, data + size);
    return image;
  }
  image.assign(base.begin(), base.end());
  const std::size_t n = std::min(size, base.size() - overlayAt);
  if (n > 0) std::memcpy(image.data() + overlayAt, data, n);
  return image;
}

}  // namespace velbra::fuzz
