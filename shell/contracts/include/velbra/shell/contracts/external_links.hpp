#pragma once

#include <string>

namespace velbra::win32::contracts {

// Opens a web address in the user's browser; empty on success, else the user's message.
class ExternalLinks {
 public:
  virtual ~ExternalLinks() = default;

  virtual std::string open(const std::string& url) = 0;
};

}  // namespace velbra::win32::contracts
