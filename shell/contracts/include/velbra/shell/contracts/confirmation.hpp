#pragma once
// A synchronous yes-or-no question asked before a destructive action.

#include <string>

namespace velbra::win32::contracts {

class Confirmation {
 public:
  virtual ~Confirmation() = default;
  // True only when the user chose yes.
  virtual bool ask(const std::string& title, const std::string& text) = 0;
};

}  // namespace velbra::win32::contracts
