#include "requests/codec/params_object.hpp"

#include <nlohmann/json.hpp>

#include "shared/schema/array_reader.hpp"
#include "shared/schema/schema.hpp"

namespace velbra::requests::codec {

namespace schema = shared::schema;

ParamsObject::ParamsObject(const nlohmann::json& value, std::string_view path, Allowed keys)
    : value_(value), path_(path) {
  schema::requireObject(value_, path_);
  schema::rejectUnknownFields(value_, path_, keys);
}

std::string ParamsObject::pathOf(std::string_view key) const {
  return schema::fieldPath(path_, key);
}

const nlohmann::json& ParamsObject::required(std::string_view key) const {
  return schema::requiredMember(value_, path_, key);
}

const nlohmann::json* ParamsObject::optional(std::string_view key) const {
  return schema::optionalMember(value_, key);
}

std::int64_t ParamsObject::integer(std::string_view key, Bound minimum, Bound maximum) const {
  return schema::readInteger(required(key), pathOf(key), minimum, maximum);
}

std::optional<std::int64_t> ParamsObject::optionalInteger(std::string_view key, Bound minimum,
                                                          Bound maximum) const {
  const nlohmann::json* member = optional(key);
  if (member == nullptr) return std::nullopt;
  return schema::readInteger(*member, pathOf(key), minimum, maximum);
}

double ParamsObject::number(std::string_view key, std::optional<double> minimum,
                            std::optional<double> maximum) const {
  return schema::readNumber(required(key), pathOf(key), minimum, maximum);
}

std::optional<double> ParamsObject::optionalNumber(std::string_view key,
                                                   std::optional<double> minimum,
                                                   std::optional<double> maximum) const {
  const nlohmann::json* member = optional(key);
  if (member == nullptr) return std::nullopt;
  return schema::readNumber(*member, pathOf(key), minimum, maximum);
}

bool ParamsObject::boolean(std::string_view key) const {
  return schema::readBoolean(required(key), pathOf(key));
}

std::optional<bool> ParamsObject::optionalBoolean(std::string_view key) const {
  const nlohmann::json* member = optional(key);
  if (member == nullptr) return std::nullopt;
  return schema::readBoolean(*member, pathOf(key));
}

std::string ParamsObject::text(std::string_view key, Count minLength, Count maxLength,
                               Allowed allowed) const {
  return schema::readString(required(key), pathOf(key), minLength, maxLength, allowed);
}

std::optional<std::string> ParamsObject::optionalText(std::string_view key, Count minLength,
                                                      Count maxLength, Allowed allowed) const {
  const nlohmann::json* member = optional(key);
  if (member == nullptr) return std::nullopt;
  return schema::readString(*member, pathOf(key), minLength, maxLength, allowed);
}

std::vector<std::string> readTexts(const nlohmann::json& value, std::string_view path,
                                   Count minCount, Count maxCount, Count minLength,
                                   Count maxLength) {
  return schema::readArray<std::string>(
      value, path, minCount, maxCount,
      [minLength, maxLength](const nlohmann::json& item, const std::string& itemPath) {
        return schema::readString(item, itemPath, minLength, maxLength);
      });
}

}  // namespace velbra::requests::codec
