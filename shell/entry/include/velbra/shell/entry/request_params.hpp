#pragma once
// The readers that shell request handlers validate their parameters with. Every violation is a
// ParamError whose text names the field; the router answers it as "core.invalidParams".

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velbra/shell/contracts/dropped_files.hpp"

namespace velbra::win32::entry {

class ParamError : public std::runtime_error {
 public:
  explicit ParamError(const std::string& message) : std::runtime_error(message) {}
};

using FieldNames = std::initializer_list<std::string_view>;

// The parameters as an object, after refusing a non-object and the first field (in key order)
// outside the allowed names.
const nlohmann::json& checkParamFields(const nlohmann::json& params, FieldNames allowed);
std::string readRequiredString(const nlohmann::json& params, std::string_view name);
// Both bounds inclusive; an unsigned value above the signed range is taken as negative.
std::optional<std::int64_t> readOptionalInteger(const nlohmann::json& params, std::string_view name,
                                                std::int64_t lower, std::int64_t upper);
std::int64_t readRequiredInteger(const nlohmann::json& params, std::string_view name,
                                 std::int64_t lower, std::int64_t upper);
std::optional<std::string> readEnumParam(const nlohmann::json& params, std::string_view name,
                                         FieldNames allowed);

// The path kept for a dropped file, only when its extension (after the path's last ".",
// lower-cased) is one of the listed ones (lower case, no dot). Never throws.
template <typename Extensions>
std::optional<std::string> droppedFileWithExtension(const contracts::DroppedFilesService& dropped,
                                                    std::uint64_t id, const Extensions& extensions);

// The extension test of droppedFileWithExtension: the lower-cased text after the last ".".
std::string lowerExtensionOf(std::string_view path);

template <typename Extensions>
std::optional<std::string> droppedFileWithExtension(const contracts::DroppedFilesService& dropped,
                                                    std::uint64_t id,
                                                    const Extensions& extensions) {
  auto path = dropped.pathOf(id);
  if (!path) return std::nullopt;
  const std::string extension = lowerExtensionOf(*path);
  for (const auto& candidate : extensions) {
    if (std::string_view(candidate) == extension) return path;
  }
  return std::nullopt;
}

}  // namespace velbra::win32::entry
