#pragma once
// Compares a picture with its golden PNG, or rewrites the golden with VELBRA_UPDATE_GOLDEN=1.
// On a difference the actual picture is written to the temporary folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "png_image.hpp"

namespace velbra::testsupport {

inline ::testing::AssertionResult matchesGolden(const RgbaImage& actual, const std::string& dir,
                                                const std::string& name) {
  const std::string golden = dir + "/" + name + ".png";
  const char* update = std::getenv("VELBRA_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    if (!writePng(golden, actual))
      return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  RgbaImage expected;
  if (!readPng(golden, expected)) {
    return ::testing::AssertionFailure() << "golden picture " << golden << " missing or unreadable";
  }
  if (expected.width != actual.width || expected.height != actual.height) {
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height
                                         << ", golden " << expected.width << "x" << expected.height;
  }
  for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
    if (actual.pixels[i] != expected.pixels[i]) {
      const std::string out =
          (std::filesystem::temp_directory_path() / (name + "-actual.png")).string();
      writePng(out, actual);
      return ::testing::AssertionFailure()
             << "first difference at x " << i % actual.width << " y " << i / actual.width
             << ": got " << std::hex << actual.pixels[i] << ", golden " << expected.pixels[i]
             << "; picture written to " << out;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace velbra::testsupport
