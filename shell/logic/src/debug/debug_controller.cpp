#include "velbra/shell/logic/debug/debug_controller.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "velbra/shell/logic/reply_readers.hpp"
#include "velbra/shell/platform/json_file.hpp"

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

std::optional<std::string> debugEndpointToken(const std::filesystem::path& userData) {
  const auto endpoint = platform::readJsonFile(userData / "run" / "debug-endpoint.json");
  if (!endpoint || !endpoint->is_object()) return std::nullopt;
  const auto token = endpoint->find("token");
  if (token == endpoint->end() || !token->is_string() || token->get<std::string>().empty())
    return std::nullopt;
  return token->get<std::string>();
}

std::string mcpClientConfigurationText(const std::string& address,
                                       const std::optional<std::string>& token) {
  json server{{"type", "http"}, {"url", address}};
  if (token) server["headers"] = {{"Authorization", "Bearer " + *token}};
  return json{{"mcpServers", {{"velbra", server}}}}.dump(2);
}

DebugController::DebugController(contracts::RequestBroker& broker, contracts::CoreGateway& gateway,
                                 TokenSource token)
    : frame_(broker, gateway), token_(std::move(token)) {}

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

std::string DebugController::mcpClientConfiguration(const std::string& address) {
  return mcpClientConfigurationText(mcpAddress(address), token_ ? token_() : std::nullopt);
}

std::string DebugController::mcpAddress(const std::string& configured) const {
  if (!status_ || !status_->enabled || !status_->listening || status_->port <= 0) return configured;
  return "http://127.0.0.1:" + std::to_string(status_->port) + "/mcp";
}

void DebugController::copyMcpAddress(const std::string& shown) {
  const std::string address = mcpAddress(shown);
  if (token_ && token_())
    frame_.reportSuccess("已复制 MCP 客户端配置：地址 " + address + " 和这次的令牌");
  else
    frame_.reportSuccess("已复制 MCP 客户端配置：地址 " + address +
                         "；调试服务没有运行，里面还没有令牌，开启后请再复制一次");
}

}  // namespace velbra::win32::logic
