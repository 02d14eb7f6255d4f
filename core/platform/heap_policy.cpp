#include "platform/heap_policy.hpp"

#include <malloc.h>

namespace velbra::platform {

void returnLargeBlocksToTheSystem() {
  // A fixed threshold also turns off glibc's raising of it.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

}  // namespace velbra::platform
