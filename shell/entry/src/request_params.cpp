#include "velbra/shell/entry/request_params.hpp"

#include <algorithm>

namespace velbra::win32::entry {
namespace {

using nlohmann::json;

const json* findField(const json& params, std::string_view name) {
  if (!params.is_object()) return nullptr;
  const auto found = params.find(name);
  return found == params.end() ? nullptr : &*found;
}

bool listed(FieldNames names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

[[noreturn]] void fail(std::string_view name, const char* what) {
  throw ParamError(std::string(name) + what);
}

}  // namespace

const json& checkParamFields(const json& params, FieldNames allowed) {
  if (!params.is_object()) throw ParamError("参数必须是对象");
  // nlohmann's object keeps its keys in byte order, so the first refused key is the smallest.
  for (const auto& [key, value] : params.items()) {
    if (!listed(allowed, key)) throw ParamError("不认识的字段 " + key);
  }
  return params;
}

std::string readRequiredString(const json& params, std::string_view name) {
  const json* field = findField(params, name);
  if (field == nullptr) fail(name, " 缺少");
  if (!field->is_string()) fail(name, " 必须是字符串");
  const auto& text = field->get_ref<const std::string&>();
  if (text.empty()) fail(name, " 不能为空");
  return text;
}

std::optional<std::int64_t> readOptionalInteger(const json& params, std::string_view name,
                                                std::int64_t lower, std::int64_t upper) {
  const json* field = findField(params, name);
  if (field == nullptr) return std::nullopt;
  std::int64_t value = 0;
  if (field->is_number_unsigned()) {
    value = static_cast<std::int64_t>(field->get<std::uint64_t>());
  } else if (field->is_number_integer()) {
    value = field->get<std::int64_t>();
  } else {
    fail(name, " 必须是整数");
  }
  if (value < lower || value > upper) fail(name, " 超出范围");
  return value;
}

std::int64_t readRequiredInteger(const json& params, std::string_view name, std::int64_t lower,
                                 std::int64_t upper) {
  if (findField(params, name) == nullptr) fail(name, " 缺少");
  return *readOptionalInteger(params, name, lower, upper);
}

std::optional<std::string> readEnumParam(const json& params, std::string_view name,
                                         FieldNames allowed) {
  const json* field = findField(params, name);
  if (field == nullptr) return std::nullopt;
  if (!field->is_string()) fail(name, " 必须是字符串");
  const auto& text = field->get_ref<const std::string&>();
  if (!listed(allowed, text)) fail(name, " 的取值不在允许的范围内");
  return text;
}

std::string lowerExtensionOf(std::string_view path) {
  const auto dot = path.rfind('.');
  std::string extension =
      dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

}  // namespace velbra::win32::entry
