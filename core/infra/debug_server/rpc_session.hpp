#pragma once
// One JSON-RPC 2.0 session per WebSocket connection: validates each text message, enforces
// debug.hello first, answers the session's own methods and hands every other method to the
// core's router on the calling (reader) thread, so one connection's requests stay in order.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/debug/debug_connection_records.hpp"
#include "infra/debug/debug_host.hpp"
#include "infra/debug_server/rpc_messages.hpp"
#include "platform/cancellation_token.hpp"
#include "platform/error_log.hpp"

namespace velbra::infra::debug {

// Shared by all sessions of one server. The codecs come from the request layer that builds
// the server, so this layer does not depend on it.
struct SessionContext {
  RequestDispatcher dispatcher;
  std::shared_ptr<const nlohmann::json> openRpcDocument;
  std::shared_ptr<platform::ErrorLog> errorLog;
  std::string coreVersion;
  std::string appVersion;
  // When set, debug.hello must carry it as "token"; without it other local users could drive
  // the emulator.
  std::string token;
  std::function<contracts::debug::DebugHelloParams(const nlohmann::json& params)> readHello;
  std::function<nlohmann::json(const contracts::debug::DebugHelloResult&)> writeHello;
  // Reads "events" of debug.subscribe and debug.unsubscribe.
  std::function<contracts::debug::DebugSubscribeParams(const nlohmann::json& params)> readSubscribe;
  // The server's status, already written as the result object.
  std::function<nlohmann::json()> status;
};

struct MessageOutcome {
  std::vector<OutgoingMessage> messages;
  std::optional<std::uint16_t> closeCode;
  std::string closeReason;
  bool refused = false;  // a hello with the token found no place: no reply, only the close
};

class RpcSession {
 public:
  RpcSession(std::uint64_t id, std::shared_ptr<const SessionContext> context);

  // Never throws for bad input: every failure is an error reply or, for notifications, nothing.
  // `admit`, when given, is asked once a hello has proved the token and before anything is
  // answered; false leaves the hello undone, with no reply and the close 1008.
  MessageOutcome handleText(std::string_view text, const std::function<bool()>& admit = {});
  bool helloDone() const;
  std::string clientName() const;
  void cancelCurrentRequest();
  // debug.subscribe (true) and debug.unsubscribe (false): the whole list afterwards as
  // {"events"}. A full list may leave a subscribe half applied.
  nlohmann::json changeSubscriptions(const nlohmann::json& params, bool subscribe);
  // The notification of one core event for this session, or nothing when its hello is not done
  // or no subscription matches. Raw bytes under the payload's "data" make it a binary message.
  std::optional<OutgoingMessage> eventMessage(std::string_view name, const nlohmann::json& payload);

 private:
  nlohmann::json dispatch(const std::string& method, const nlohmann::json& params,
                          MessageOutcome& outcome, const std::function<bool()>& admit);

  const std::uint64_t id_;
  const std::shared_ptr<const SessionContext> context_;
  mutable std::mutex mutex_;  // never held while a request runs or JSON is written
  bool helloDone_ = false;
  std::string client_;
  std::set<std::string, std::less<>> subscriptions_;
  platform::CancellationToken currentToken_;
};

}  // namespace velbra::infra::debug
