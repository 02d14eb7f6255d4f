#include "velbra/shell/entry/media_handlers.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/core_chain.hpp"
#include "velbra/shell/entry/request_params.hpp"
#include "velbra/shell/platform/media_extensions.hpp"

namespace velbra::win32::entry {
namespace {

using contracts::CoreReply;
using contracts::errorReply;
using contracts::FileDialogRequest;
using contracts::ReplyFunction;
using contracts::successReply;
using nlohmann::json;

constexpr std::int64_t kMaxId = std::numeric_limits<std::int64_t>::max();

json canceled() {
  return json{{"canceled", true}};
}

// The core's reply as { canceled: false, status }: the status field of a success, or null.
ReplyFunction asStatus(ReplyFunction reply) {
  return [reply = std::move(reply)](CoreReply answer) {
    if (!answer.ok) return reply(std::move(answer));
    reply(successReply(
        json{{"canceled", false}, {"status", memberOr(answer.result, "status", nullptr)}}));
  };
}

// status.physical.attached of a media.tapeStatus result; missing counts as false.
bool tapeOnPhysicalDevice(const json& result) {
  const json status = memberOr(result, "status", nullptr);
  const json physical = memberOr(status, "physical", nullptr);
  const json attached = memberOr(physical, "attached", false);
  return physical.is_object() && attached.is_boolean() && attached.get<bool>();
}

bool tapeLoaded(const json& result) {
  const json status = memberOr(result, "status", nullptr);
  const json loaded = memberOr(status, "loaded", false);
  return status.is_object() && loaded.is_boolean() && loaded.get<bool>();
}

// Replies media.physicalAttached when the tape deck is on a real audio device, else proceeds.
template <typename Proceed>
void unlessTapePhysical(contracts::CoreGateway& gateway, const std::string& action,
                        ReplyFunction reply, Proceed proceed) {
  thenOnSuccess(gateway, "media.tapeStatus", json::object(), std::move(reply),
                [action, proceed = std::move(proceed)](json result, ReplyFunction reply) {
                  if (!tapeOnPhysicalDevice(result)) return proceed();
                  reply(errorReply("media.physicalAttached",
                                   "磁带机已接入物理设备，不能" + action +
                                       "；在“设置→设备接入”里改回虚拟磁带机后使用"));
                });
}

struct FileSource {
  const std::vector<std::string>& extensions;
  const char* droppedMessage;
  FileDialogRequest dialog;
};

FileDialogRequest mediaDialog(const char* title, const char* filterName,
                              const std::vector<std::string>& extensions, const char* purpose) {
  return {
      title, {{filterName, extensions}, {"所有文件", {"*"}}}, purpose, std::nullopt, std::nullopt};
}

const FileSource& floppySource() {
  static const FileSource source{
      platform::diskImageExtensions, "拖入的文件已失效或不是软盘镜像，请重新拖入",
      mediaDialog("载入软盘镜像", "软盘镜像", platform::diskImageExtensions, "floppy")};
  return source;
}

const FileSource& tapeSource() {
  static const FileSource source{
      platform::tapeSoundExtensions, "拖入的文件已失效或不是声音文件，请重新拖入",
      mediaDialog("载入磁带", "声音文件", platform::tapeSoundExtensions, "tape")};
  return source;
}

// The dropped file (when an id came) or the dialog's choice; nothing after it has replied.
std::optional<std::string> findFile(const MediaDependencies& deps, const FileSource& source,
                                    std::optional<std::int64_t> droppedId,
                                    const ReplyFunction& reply) {
  if (droppedId) {
    auto path = droppedFileWithExtension(deps.droppedFiles, static_cast<std::uint64_t>(*droppedId),
                                         source.extensions);
    if (!path) reply(errorReply("media.droppedNotFound", source.droppedMessage));
    return path;
  }
  auto path = deps.fileDialog.openFile(source.dialog);
  if (!path) reply(successReply(canceled()));
  return path;
}

void recordWithDialog(const MediaDependencies& deps, ReplyFunction reply) {
  const auto path = deps.fileDialog.saveFile(
      {"保存录音", {{"WAV 声音文件", {"wav"}}}, "tapeRecording", std::nullopt, std::nullopt});
  if (!path) return reply(successReply(canceled()));
  deps.gateway.request("media.tapeRecord", json{{"path", *path}}, asStatus(std::move(reply)));
}

}  // namespace

ShellRequestHandlers createMediaHandlers(MediaDependencies deps) {
  ShellRequestHandlers handlers;
  handlers.emplace("media.openFloppy", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {"drive", "droppedId"});
    const auto drive = readRequiredInteger(params, "drive", 0, 3);
    const auto droppedId = readOptionalInteger(params, "droppedId", 1, kMaxId);
    const auto path = findFile(deps, floppySource(), droppedId, reply);
    if (!path) return;
    deps.gateway.request("media.floppyInsert", json{{"drive", drive}, {"path", *path}},
                         asStatus(std::move(reply)));
  });
  handlers.emplace("media.openTape", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {"droppedId"});
    const auto droppedId = readOptionalInteger(params, "droppedId", 1, kMaxId);
    unlessTapePhysical(deps.gateway, "载入磁带", reply, [deps, droppedId, reply] {
      const auto path = findFile(deps, tapeSource(), droppedId, reply);
      if (!path) return;
      deps.gateway.request("media.tapeLoad", json{{"path", *path}}, asStatus(reply));
    });
  });
  handlers.emplace("media.openTapeRecording", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {});
    thenOnSuccess(deps.gateway, "media.tapeStatus", json::object(), std::move(reply),
                  [deps](json result, ReplyFunction reply) {
                    // A physical device reports loaded while its input is open, yet the core
                    // needs a file to record into: that test comes first.
                    if (!tapeOnPhysicalDevice(result) && tapeLoaded(result)) {
                      return deps.gateway.request("media.tapeRecord", json::object(),
                                                  asStatus(std::move(reply)));
                    }
                    recordWithDialog(deps, std::move(reply));
                  });
  });
  handlers.emplace("media.openPrinterDirectory", [deps](const json& params, ReplyFunction reply) {
    checkParamFields(params, {});
    thenOnSuccess(deps.gateway, "media.printerStatus", json::object(), std::move(reply),
                  [deps](json result, ReplyFunction reply) {
                    const std::string folder =
                        textField(memberOr(result, "status", nullptr), "directory");
                    if (folder.empty()) {
                      return reply(errorReply("media.printerDirectoryUnavailable",
                                              "无法打开图片目录：读不到打印机的保存位置"));
                    }
                    reply(emptyOrError(deps.directoryOpener.openDirectory(folder),
                                       "media.printerDirectoryUnavailable", "无法打开图片目录："));
                  });
  });
  return handlers;
}

}  // namespace velbra::win32::entry
