#include "requests/preferences/preference_requests.hpp"

#include <limits>
#include <nlohmann/json.hpp>

#include "requests/preferences/preference_codecs.hpp"
#include "shared/core_error.hpp"
#include "shared/schema/schema.hpp"

namespace velbra::requests::preferences {
using namespace contracts::preferences;
using nlohmann::json;

namespace {

PreferenceValue valueOf(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  // An unsigned number beyond the signed range would wrap into a different setting.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <=
                                        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  throw shared::CoreError("preferences.invalidValue", "取值必须是字符串、布尔值或整数");
}

json setResult(const std::string& id, const PreferenceValue& value) {
  json result;
  writeSetResult(result, {id, preferenceValueJson(value)});
  return result;
}

}  // namespace

void addPreferencesRequests(platform::RequestRouter& router,
                            std::shared_ptr<PreferenceService> service) {
  using Token = platform::CancellationToken;
  router.add("preferences", "preferences.list", [service](const json& params, const Token&) {
    shared::schema::requireEmptyObject(params, "params");
    PreferencesListResult list;
    list.groups = service->groups();
    for (const auto& item : service->items()) list.settings.push_back(settingOf(item));
    json result;
    writeListResult(result, list);
    return result;
  });
  router.add("preferences", "preferences.set", [service](const json& params, const Token&) {
    const PreferencesSetParams set = readSetParams(params, "params");
    return setResult(set.id, service->set(set.id, valueOf(set.value)));
  });
  router.add("preferences", "preferences.reset", [service](const json& params, const Token&) {
    const std::string id = readResetParams(params, "params");
    return setResult(id, service->reset(id));
  });
}

}  // namespace velbra::requests::preferences
