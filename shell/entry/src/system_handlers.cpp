#include "velbra/shell/entry/system_handlers.hpp"

#include <string>

#include "src/core_chain.hpp"
#include "velbra/shell/entry/request_params.hpp"

namespace velbra::win32::entry {

using contracts::errorReply;
using contracts::ReplyFunction;
using contracts::successReply;
using nlohmann::json;

json updateStatusJson(const contracts::UpdateStatus& status) {
  json out{{"state", status.state}};
  if (status.version) out["version"] = *status.version;
  if (status.message) out["message"] = *status.message;
  if (status.progress) out["progress"] = *status.progress;
  return out;
}

ShellRequestHandlers createSystemHandlers(SystemDependencies deps) {
  ShellRequestHandlers handlers;
  handlers.emplace("system.openLogDirectory", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {});
    reply(emptyOrError(deps.logDirectory.open(), "system.logDirectoryUnavailable",
                       "无法打开日志目录："));
  });
  handlers.emplace("system.openHelp", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {"page"});
    const auto page = readEnumParam(params, "page", {"changelog"});
    reply(emptyOrError(deps.helpViewer.open(page), "system.helpUnavailable", "无法打开帮助文档："));
  });
  handlers.emplace("system.updateStatus", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {});
    reply(successReply(json{{"status", updateStatusJson(deps.updater.status())}}));
  });
  handlers.emplace("system.checkUpdate", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {});
    reply(successReply(json{{"status", updateStatusJson(deps.updater.check())}}));
  });
  handlers.emplace("system.installUpdate", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {});
    if (!deps.updater.install()) {
      return reply(errorReply("system.updateNotReady", "没有可安装的新版本，或新版本无法启动"));
    }
    reply(successReply(json::object()));
  });
  return handlers;
}

}  // namespace velbra::win32::entry
