#pragma once
// Counts every operator new of this test program, so a test can prove a path allocates nothing.

#include <cstdint>

namespace velbra::testsupport {

std::uint64_t allocationCount();

}  // namespace velbra::testsupport
