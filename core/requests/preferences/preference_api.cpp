// The descriptions of the three "preferences." methods, their records and preferences.changed.

#include "requests/api/api_catalog.hpp"

namespace velbra::requests::api {
namespace {

// A setting's value is a string, a boolean or an integer, after its kind.
Schema anyValue(const char* description) {
  return Schema{{"description", description}};
}

Schema setResult() {
  return object({req("id", string()), req("value", anyValue("改后的取值"))});
}

}  // namespace

ModuleDescription describePreferences() {
  ModuleDescription module{"preferences", {}, {}, {}};
  module.schemas = {
      {"preferences.PreferenceGroup", object({req("id", string()), req("label", string())})},
      {"preferences.PreferenceOption", object({req("value", string()), req("label", string())})},
      {"preferences.PreferenceSetting",
       object({req("id", string()), req("group", string()), req("label", string()),
               req("description", string()),
               req("kind", oneOf({"switch", "choice", "integer", "text"})),
               req("hidden", boolean()), req("defaultValue", anyValue("默认值")),
               req("value", anyValue("当前值")),
               opt("options", arrayOf(ref("preferences.PreferenceOption")), "choice 的选项"),
               opt("minimum", integer()), opt("maximum", integer()),
               opt("maxLength", atLeast(0), "UTF-8 字节数"), opt("picker", oneOf({"directory"}))})},
  };
  module.methods = {
      {"preferences.list",
       "列出全部首选项",
       {},
       object({req("groups", arrayOf(ref("preferences.PreferenceGroup"))),
               req("settings", arrayOf(ref("preferences.PreferenceSetting")))}),
       {}},
      {"preferences.set",
       "改一项首选项",
       {req("id", text(1), "首选项 id"), req("value", anyValue("字符串、布尔值或整数"), "新值")},
       setResult(),
       {"preferences.unknown", "preferences.invalidValue"}},
      {"preferences.reset",
       "把一项首选项恢复默认",
       {req("id", text(1), "首选项 id")},
       setResult(),
       {"preferences.unknown"}},
  };
  module.events = {
      {"preferences.changed", "首选项变了",
       object({req("id", string()), req("value", anyValue("新值"))})},
  };
  return module;
}

}  // namespace velbra::requests::api
