#pragma once
// Shows the program's documentation in the user's browser.

#include <optional>
#include <string>

namespace velbra::win32::contracts {

class HelpViewer {
 public:
  virtual ~HelpViewer() = default;

  // No page: the start page; "changelog": the change log. Empty on success (also when the user
  // declined), else a complete Chinese sentence.
  virtual std::string open(const std::optional<std::string>& page) = 0;
};

}  // namespace velbra::win32::contracts
