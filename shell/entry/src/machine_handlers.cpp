#include "velbra/shell/entry/machine_handlers.hpp"

#include <memory>
#include <utility>

#include "src/core_chain.hpp"
#include "velbra/shell/entry/request_params.hpp"

namespace velbra::win32::entry {
namespace {

using contracts::CoreReply;
using contracts::errorReply;
using contracts::ReplyFunction;
using contracts::RomArchiveResult;
using contracts::successReply;
using nlohmann::json;

json canceled() {
  return json{{"canceled", true}};
}

void downloadRoms(const MachineDependencies& deps, ReplyFunction reply) {
  // The archive refuses a second start at once, inside start; that refusal must not discard the
  // files of the download that is running, so only a result that comes later discards.
  auto starting = std::make_shared<bool>(true);
  deps.romArchive.start([deps, reply, starting](const RomArchiveResult& result) {
    if (!result.ok) {
      if (!*starting) deps.romArchive.discard();
      return reply(errorReply("machines.downloadFailed", result.error));
    }
    deps.gateway.request("machines.setRoms", json{{"path", result.directory}},
                         [deps, reply](CoreReply answer) {
                           deps.romArchive.discard();
                           reply(std::move(answer));
                         });
  });
  *starting = false;
}

}  // namespace

ShellRequestHandlers createMachineHandlers(MachineDependencies deps) {
  ShellRequestHandlers handlers;
  handlers.emplace("machines.openRom", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {"machine"});
    auto machine = readRequiredString(params, "machine");
    const auto path = deps.fileDialog.openFile(
        {"添加 ROM", {{"ROM 文件", {"rom"}}}, "rom", deps.romRoot, std::nullopt});
    if (!path) return reply(successReply(canceled()));
    thenOnSuccess(deps.gateway, "machines.setRom",
                  json{{"machine", std::move(machine)}, {"path", *path}}, std::move(reply),
                  [](json result, ReplyFunction reply) {
                    reply(successReply(json{{"canceled", false},
                                            {"machine", memberOr(result, "machine", nullptr)}}));
                  });
  });
  handlers.emplace("machines.openRoms", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {});
    const auto folder = deps.fileDialog.pickFolder({"从目录添加 ROM", "romFolder"});
    if (!folder) return reply(successReply(canceled()));
    thenOnSuccess(
        deps.gateway, "machines.setRoms", json{{"path", *folder}}, std::move(reply),
        [](json result, ReplyFunction reply) {
          reply(successReply(json{{"canceled", false},
                                  {"added", memberOr(result, "added", json::array())},
                                  {"skipped", memberOr(result, "skipped", json::array())}}));
        });
  });
  handlers.emplace("machines.openRomDirectory", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {});
    reply(emptyOrError(deps.romDirectory.open(), "machines.romDirectoryUnavailable",
                       "无法打开 ROM 目录："));
  });
  handlers.emplace("machines.downloadRoms", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {});
    downloadRoms(deps, std::move(reply));
  });
  return handlers;
}

ShellRequestHandlers createMapperHandlers(MapperDependencies deps) {
  ShellRequestHandlers handlers;
  handlers.emplace("mappers.openPackage", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {});
    const auto path = deps.fileDialog.openFile({"安装 mapper 插件",
                                                {{"mapper 插件包", {"emap"}}, {"所有文件", {"*"}}},
                                                "mapperPackage",
                                                std::nullopt,
                                                std::nullopt});
    if (!path) return reply(successReply(canceled()));
    thenOnSuccess(deps.gateway, "mappers.install", json{{"path", *path}}, std::move(reply),
                  [](json result, ReplyFunction reply) {
                    reply(successReply(json{{"canceled", false},
                                            {"plugin", memberOr(result, "plugin", nullptr)}}));
                  });
  });
  return handlers;
}

}  // namespace velbra::win32::entry
