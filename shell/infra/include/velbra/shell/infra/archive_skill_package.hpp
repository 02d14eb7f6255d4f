#pragma once
// The agent skill package inside the resource archive, exported byte for byte.

#include <string>

#include "velbra/shell/contracts/resource_archive.hpp"
#include "velbra/shell/contracts/skill_package.hpp"

namespace velbra::win32::infra {

inline constexpr const char* kSkillPackageEntry = "skills/velbra-emulator.zip";

class ArchiveSkillPackage final : public contracts::SkillPackage {
 public:
  // archive may be null: a program without its resource archive has no package.
  explicit ArchiveSkillPackage(const contracts::ResourceArchive* archive) : archive_(archive) {}

  bool available() const override;
  std::string defaultFileName() const override { return "velbra-emulator.zip"; }
  // No temporary file: a failed write can leave a partial file at the target.
  std::string saveTo(const std::string& path) override;

 private:
  const contracts::ResourceArchive* archive_;
};

}  // namespace velbra::win32::infra
