// The descriptions of the six "mappers." methods, the plug-in records and mappers.changed.

#include "requests/api/api_catalog.hpp"

namespace velbra::requests::api {
namespace {

Field id() {
  return req("id", string(1, 40), "插件 id");
}

Schema summaries() {
  return object({req("plugins", arrayOf(ref("mappers.MapperSummary"))),
                 opt("failures",
                     arrayOf(object({req("folder", string(), "开发目录里的文件夹名"),
                                     req("code", string()), req("message", string())})),
                     "开发目录里没能加载的插件（没有时不出现）")});
}

Schema oneSummary() {
  return object({req("plugin", ref("mappers.MapperSummary"))});
}

}  // namespace

ModuleDescription describeMappers() {
  ModuleDescription module{"mappers", {}, {}, {}};
  module.schemas = {
      {"mappers.MapperMatchRule",
       object({req("mapper", atLeast(0)), opt("variant", atLeast(0)), opt("prgSize", atLeast(0)),
               opt("chrSize", atLeast(0)), opt("crc32Prg", string(8, 8)),
               opt("crc32All", string(8, 8))})},
      {"mappers.MapperSummary",
       object({req("id", string()), req("name", string()), req("version", string()),
               req("publisher", string()), opt("description", string()),
               req("host", arrayOf(string())), req("devices", arrayOf(string())),
               req("match", arrayOf(ref("mappers.MapperMatchRule"))),
               req("source", oneOf({"bundled", "user", "development"})),
               req("enabled", boolean())})},
      {"mappers.MapperStorageInfo",
       object({req("id", string()), req("kind", oneOf({"ram", "rom"})),
               opt("from", oneOf({"file.prg", "file.chr"})), opt("size", atLeast(0)),
               req("battery", boolean()), opt("fallbackSize", atLeast(0))})},
      {"mappers.MapperWindowInfo",
       object({req("id", string()), req("bus", oneOf({"cpu", "ppu"})),
               req("range", string(), "如 $8000-$BFFF"), req("storage", string()),
               req("size", atLeast(0)), req("initial", string()),
               req("access", oneOf({"r", "rw"}))})},
      {"mappers.MapperRegisterInfo",
       object({req("bus", oneOf({"cpu", "ppu"})), req("range", string()), req("read", boolean()),
               req("write", boolean())})},
      {"mappers.MapperStateInfo",
       object({req("name", string()), req("bits", atLeast(0)), req("description", string())})},
      {"mappers.MapperSettingOption", object({req("value", string()), req("label", string())})},
      {"mappers.MapperSettingInfo",
       object({req("key", string()), req("label", string()),
               req("kind", oneOf({"text", "choice", "switch"})),
               req("defaultValue",
                   Schema{{"description", "text 与 choice 为字符串，switch 为布尔值"}}),
               opt("description", string()),
               opt("options", arrayOf(ref("mappers.MapperSettingOption")))})},
      {"mappers.MapperDetail",
       object({req("summary", ref("mappers.MapperSummary")),
               req("storage", arrayOf(ref("mappers.MapperStorageInfo"))),
               req("windows", arrayOf(ref("mappers.MapperWindowInfo"))), req("nametable", string()),
               req("registers", arrayOf(ref("mappers.MapperRegisterInfo"))),
               req("state", arrayOf(ref("mappers.MapperStateInfo"))),
               req("settings", arrayOf(ref("mappers.MapperSettingInfo")))})},
  };
  module.methods = {
      {"mappers.list", "列出映射器插件", {}, summaries(), {}},
      {"mappers.info",
       "取得一个插件的说明",
       {id()},
       object({req("plugin", ref("mappers.MapperDetail"))}),
       {"mappers.notFound"}},
      {"mappers.install",
       "安装 .emap 插件包",
       {req("path", text(1), ".emap 文件")},
       oneSummary(),
       {"mappers.invalidPackage", "mappers.hostUnknown",
        "mappers.limitExceeded"},
       Audience::mainOnly},
      {"mappers.uninstall",
       "卸载用户安装的插件",
       {id()},
       object({}),
       {"mappers.notFound", "mappers.bundledReadonly",
        "mappers.developmentReadonly"}},
      {"mappers.setEnabled",
       "启用或停用插件",
       {id(), req("enabled", boolean(), "启用")},
       oneSummary(),
       {"mappers.notFound"}},
      {"mappers.reload", "重新扫描插件", {}, summaries(), {}},
  };
  module.events = {
      {"mappers.changed", "插件有变动（id 为 null 时是全部）",
       object({req("id", nullable(string()))})},
  };
  return module;
}

}  // namespace velbra::requests::api
