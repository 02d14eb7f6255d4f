#include "velbra/shell/entry/cartridge_handlers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

#include "velbra/shell/entry/request_params.hpp"

namespace velbra::win32::entry {
namespace {

using contracts::CoreReply;
using contracts::errorReply;
using contracts::ReplyFunction;
using contracts::successReply;
using nlohmann::json;

constexpr std::int64_t kMaxId = std::numeric_limits<std::int64_t>::max();
constexpr std::string_view kNesExtensions[] = {"nes"};

// Loads the path and turns a success into what wrap makes of the core's result.
template <typename Wrap>
void loadThen(const CartridgeDependencies& deps, const std::string& path, ReplyFunction reply,
              Wrap wrap) {
  loadAndRememberCartridge(deps.gateway, deps.recentCartridges, path,
                           [reply = std::move(reply), wrap](CoreReply answer) {
                             if (!answer.ok) return reply(std::move(answer));
                             reply(successReply(wrap(std::move(answer.result))));
                           });
}

}  // namespace

namespace {

std::string unreadableCartridgeText(const std::string& path, std::string message) {
  // The core says that the file could not be opened; a user who lacks the right to read it
  // must hear that this is why, as that is what they can change.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) {
    ::close(fd);
    return message;
  }
  if (errno == EACCES || errno == EPERM) message += "（没有读取这个文件的权限）";
  return message;
}

}  // namespace

void loadAndRememberCartridge(contracts::CoreGateway& gateway,
                              contracts::RecentCartridgesService& recent, const std::string& path,
                              ReplyFunction reply) {
  recent.remember(path);
  gateway.request("cartridges.load", json{{"path", path}},
                  [&recent, path, reply = std::move(reply)](CoreReply answer) {
                    if (!answer.ok) recent.forget(path);
                    if (!answer.ok && answer.code == "cartridges.fileUnreadable")
                      answer.message = unreadableCartridgeText(path, std::move(answer.message));
                    reply(std::move(answer));
                  });
}

ShellRequestHandlers createCartridgeHandlers(CartridgeDependencies deps) {
  ShellRequestHandlers handlers;
  handlers.emplace("cartridges.open", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {"droppedId"});
    const auto droppedId = readOptionalInteger(params, "droppedId", 1, kMaxId);
    std::optional<std::string> path;
    if (droppedId) {
      path = droppedFileWithExtension(deps.droppedFiles, static_cast<std::uint64_t>(*droppedId),
                                      kNesExtensions);
      if (!path) {
        return reply(errorReply("cartridges.droppedNotFound",
                                "拖入的文件已失效或不是 NES 卡带，请重新拖入"));
      }
    } else {
      path = deps.fileDialog.openFile(
          {"打开卡带", {{"NES 卡带", {"nes"}}}, "cartridge", std::nullopt, std::nullopt});
      if (!path) return reply(successReply(json{{"canceled", true}}));
    }
    loadThen(deps, *path, std::move(reply), [](json loaded) {
      return json{{"canceled", false}, {"loaded", std::move(loaded)}};
    });
  });
  handlers.emplace("cartridges.recent", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {});
    json items = json::array();
    for (const auto& entry : deps.recentCartridges.list()) {
      items.push_back(json{{"id", entry.id}, {"name", entry.name}});
    }
    reply(successReply(json{{"items", std::move(items)}}));
  });
  handlers.emplace("cartridges.openRecent", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {"id"});
    const auto id = readRequiredInteger(params, "id", 1, kMaxId);
    const auto path = deps.recentCartridges.pathOf(static_cast<std::uint64_t>(id));
    if (!path) {
      return reply(errorReply("cartridges.recentNotFound", "这个卡带已不在最近打开的清单里"));
    }
    loadThen(deps, *path, std::move(reply), [](json loaded) {
      return json{{"loaded", std::move(loaded)}};
    });
  });
  return handlers;
}

ShellRequestHandlers createDebugHandlers(DebugDependencies deps) {
  ShellRequestHandlers handlers;
  handlers.emplace("debug.saveSkillPackage", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {});
    if (!deps.skillPackage.available()) {
      return reply(errorReply("debug.skillPackageUnavailable", "这个程序里没有技能包"));
    }
    const auto path = deps.fileDialog.saveFile({"导出技能包",
                                                {{"技能包（zip）", {"zip"}}},
                                                "skillPackage",
                                                std::nullopt,
                                                deps.skillPackage.defaultFileName()});
    if (!path) return reply(successReply(json{{"canceled", true}}));
    const std::string failure = deps.skillPackage.saveTo(*path);
    if (!failure.empty()) {
      return reply(errorReply("debug.skillPackageWriteFailed", "无法导出技能包：" + failure));
    }
    reply(successReply(json{{"canceled", false}, {"path", *path}}));
  });
  return handlers;
}

}  // namespace velbra::win32::entry
