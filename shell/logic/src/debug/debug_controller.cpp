#include "velbra/shell/logic/debug/debug_controller.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "velbra/shell/logic/reply_readers.hpp"

namespace velbra::win32::logic {

using contracts::CoreReply;
using contracts::CoreStatus;
using nlohmann::json;

std::optional<DebugServiceStatus> readDebugStatus(const json& result) {
  if (!result.is_object()) return std::nullopt;
  const auto enabled = result.find("enabled");
  if (enabled == result.end() || !enabled->is_boolean()) return std::nullopt;
  DebugServiceStatus status;
  status.enabled = enabled->get<bool>();
  status.listening = boolField(result, "listening");
  status.port = int32Field(result, "port");
  status.connections = static_cast<std::int32_t>(arrayCount(result, "connections"));
  status.error = stringField(result, "error");
  return status;
}

std::optional<contracts::ShellStatusItemView> debugStatusItem(
    const std::optional<DebugServiceStatus>& status) {
  if (!status || !status->enabled) return std::nullopt;
  contracts::ShellStatusItemView item;
  item.text = "调试模式";
  if (status->listening) {
    item.tone = 1;
    item.tooltip = "调试服务：ws://127.0.0.1:" + std::to_string(status->port);
    if (status->connections > 0)
      item.tooltip += "，" + std::to_string(status->connections) + " 个连接";
  } else {
    item.tone = 2;
    item.tooltip =
        status->error.empty() ? "调试服务没有监听" : "调试服务没有监听：" + status->error;
  }
  return item;
}

DebugController::DebugController(contracts::RequestBroker& broker, contracts::CoreGateway& gateway)
    : frame_(broker, gateway) {}

std::function<void()> DebugController::attach(contracts::ShellApi& shell) {
  frame_.attach(shell, {[this](const std::string& name, const json&) {
                          if (name == "debug.statusChanged") load();
                        },
                        [this](const CoreStatus& status) {
                          if (status.state == CoreStatus::running) {
                            load();
                          } else {
                            reads_.invalidate();
                            setStatus(std::nullopt);
                          }
                        },
                        {}});
  load();
  return frame_.detachFunction();
}

void DebugController::load() {
  frame_.load(reads_, "debug.status", json::object(), [this](CoreReply reply) {
    // A failed read only hides the item; it is never reported.
    setStatus(reply.ok ? readDebugStatus(reply.result) : std::nullopt);
  });
}

void DebugController::setStatus(std::optional<DebugServiceStatus> status) {
  if (status == status_) return;
  status_ = std::move(status);
  if (auto* shell = frame_.shell()) shell->viewChanged();
}

void DebugController::save() {
  // The shell's handler runs a modal save dialog and may answer before request returns.
  frame_.ask("debug.saveSkillPackage", json::object(), [this](CoreReply reply) {
    if (!reply.ok) {
      frame_.reportError(reply.message);
      return;
    }
    if (!reply.result.is_object() || boolField(reply.result, "canceled")) return;
    frame_.reportSuccess("技能包已导出到 " + stringField(reply.result, "path"));
  });
}

void DebugController::copyMcpAddress(const std::string& address) {
  frame_.reportSuccess("已复制 MCP 地址 " + address);
}

}  // namespace velbra::win32::logic
