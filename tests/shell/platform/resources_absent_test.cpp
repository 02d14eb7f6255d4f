#include <gtest/gtest.h>

#include "velbra/shell/platform/resources.hpp"

namespace {

using namespace velbra::win32::platform;

// This test program is linked without the resource blobs, as a program file without its
// resources would be: there is no archive and no icon, and nothing fails.
TEST(ResourcesAbsent, NoArchiveAndNoIcon) {
  EXPECT_FALSE(loadResourceArchive().has_value());
  for (const int size : kAppIconSizes) {
    EXPECT_TRUE(appIconPng(size).empty()) << size;
    EXPECT_TRUE(loadAppIconPixels(size).empty()) << size;
  }
  EXPECT_TRUE(loadAppIconPixels(20).empty());
}

}  // namespace
