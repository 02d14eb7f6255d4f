#pragma once
// One outside work the program is built with, as the About page lists it.

#include <string>

namespace velbra::win32::contracts {

struct OpenSourceNotice {
  std::string name;
  std::string version;   // release, tag or snapshot; empty when the work has none
  std::string authors;   // the credit line as the licence gives it, several joined by "、"
  std::string license;   // mostly an SPDX identifier
  std::string homepage;  // "无公开主页" when there is none
  std::string purpose;   // one Chinese sentence on what the program uses it for
};

}  // namespace velbra::win32::contracts
