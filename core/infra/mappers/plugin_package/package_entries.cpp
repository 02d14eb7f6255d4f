#include "infra/mappers/plugin_package/package_entries.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "shared/core_error.hpp"

namespace velbra::infra::mappers::package {
namespace {

constexpr std::uint32_t kMinimumIconSide = 64;

std::uint32_t bigEndian32(std::span<const std::uint8_t> data, std::size_t at) noexcept {
  return std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
         std::uint32_t{data[at + 2]} << 8 | std::uint32_t{data[at + 3]};
}

}  // namespace

const EntryRule* findEntryRule(std::string_view name) noexcept {
  for (const EntryRule& rule : kEntryRules) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

bool isUnsafeName(std::string_view name) noexcept {
  if (name.empty() || name.front() == '/') return true;
  if (name.find_first_of("\\:") != std::string_view::npos) return true;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    const std::string_view piece = name.substr(start, slash - start);
    if (piece == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

void failPackage(std::string detail) {
  throw shared::CoreError("mappers.invalidPackage", "插件包不合格：" + std::move(detail));
}

void checkIcon(std::span<const std::uint8_t> data) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (data.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), data.begin())) {
    failPackage("icon.png 不是 PNG 图片");
  }
  // Offsets 16 and 20 are the IHDR width and height of a well-formed PNG.
  const std::uint32_t width = bigEndian32(data, 16);
  const std::uint32_t height = bigEndian32(data, 20);
  if (width != height || width < kMinimumIconSide) {
    failPackage("icon.png 必须是正方形，边长不小于 " + std::to_string(kMinimumIconSide) + " 像素");
  }
}

void keepEntry(PluginPackage& package, Entry entry, std::string content) {
  switch (entry) {
    case Entry::kManifest:
      package.manifest = std::move(content);
      break;
    case Entry::kScript:
      package.script = std::move(content);
      break;
    case Entry::kIcon:
      checkIcon(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
      package.hasIcon = true;
      break;
  }
}

}  // namespace velbra::infra::mappers::package
