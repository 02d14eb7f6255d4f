#pragma once
// The desktop's recycle bin: items moved there can be restored by the user.

#include <string>
#include <vector>

namespace velbra::platform {

class TrashBin {
 public:
  virtual ~TrashBin() = default;
  // Full host paths in UTF-8. True only when every path went to the bin; never deletes an item
  // for good. An empty list is true.
  virtual bool moveToTrash(const std::vector<std::string>& paths) = 0;
};

}  // namespace velbra::platform
