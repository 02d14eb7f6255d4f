#pragma once
// The agent skill package carried inside the program, exported byte for byte to a chosen file.

#include <string>

namespace velbra::win32::contracts {

class SkillPackage {
 public:
  virtual ~SkillPackage() = default;

  virtual bool available() const = 0;
  virtual std::string defaultFileName() const = 0;
  // Empty on success, else a complete Chinese sentence.
  virtual std::string saveTo(const std::string& path) = 0;
};

}  // namespace velbra::win32::contracts
