#include <gtest/gtest.h>

#include "velbra/shell/platform/layer.hpp"

namespace {

// The test area is wired into the build and into ctest with the layer on its include path.
TEST(ShellPlatformLayer, TestAreaLinksTheLayer) { SUCCEED(); }

}  // namespace
