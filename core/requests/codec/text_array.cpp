#include "requests/codec/text_array.hpp"

#include <nlohmann/json.hpp>

#include "shared/schema/array_reader.hpp"
#include "shared/schema/schema.hpp"

namespace velbra::requests::codec {

std::vector<std::string> readTexts(const nlohmann::json& value, std::string_view path,
                                   std::optional<std::size_t> minCount,
                                   std::optional<std::size_t> maxCount,
                                   std::optional<std::size_t> minLength,
                                   std::optional<std::size_t> maxLength) {
  return shared::schema::readArray<std::string>(
      value, path, minCount, maxCount,
      [minLength, maxLength](const nlohmann::json& item, const std::string& itemPath) {
        return shared::schema::readString(item, itemPath, minLength, maxLength);
      });
}

}  // namespace velbra::requests::codec
