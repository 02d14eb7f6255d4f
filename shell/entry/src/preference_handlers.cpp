#include "velbra/shell/entry/preference_handlers.hpp"

#include "velbra/shell/entry/request_params.hpp"

namespace velbra::win32::entry {

using contracts::ReplyFunction;
using contracts::successReply;
using nlohmann::json;

ShellRequestHandlers createPreferenceHandlers(PreferenceDependencies deps) {
  ShellRequestHandlers handlers;
  handlers.emplace("preferences.pickDirectory", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {});
    const auto folder = deps.fileDialog.pickFolder({"选择文件夹", "folder"});
    if (!folder) return reply(successReply(json{{"canceled", true}}));
    reply(successReply(json{{"canceled", false}, {"path", *folder}}));
  });
  return handlers;
}

}  // namespace velbra::win32::entry
