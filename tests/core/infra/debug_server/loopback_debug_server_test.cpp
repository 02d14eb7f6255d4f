// The whole server over real loopback sockets: endpoint file, hello and token, timers and close
// codes, the connection limit, event fan-out and drops, plain HTTP routes, and a restart asked
// for on one of the server's own connections.

#include "infra/debug_server/loopback_debug_server.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <thread>

#include "debug_client.hpp"
#include "eventually.hpp"
#include "requests/debug/debug_requests.hpp"
#include "shared/core_error.hpp"

namespace velbra::infra::debug {
namespace {

using nlohmann::json;
using testsupport::DebugClient;
using Clock = std::chrono::steady_clock;

class RecordingLog final : public platform::ErrorLog {
 public:
  void record(const platform::ErrorLogEntry& entry) noexcept override {
    std::lock_guard guard(lock);
    entries.push_back(entry);
  }
  std::mutex lock;
  std::vector<platform::ErrorLogEntry> entries;
};

// Echoes the body it reads, or fails on request.
class EchoHandler final : public HttpHandler {
 public:
  HttpReply serve(const HttpRequest& request, HttpBodyReader& body,
                  const platform::CancellationToken&) override {
    if (request.method == "DELETE") throw std::runtime_error("handler broke");
    std::string text;
    const auto length = findHeader(request, "content-length");
    if (body.read(length ? std::stoul(*length) : 0, text) != BodyStatus::complete) {
      return {408, "text/plain; charset=utf-8", "slow", {}};
    }
    return {200, "text/plain; charset=utf-8", "echo:" + text, {}};
  }
  // A request naming the echo's secret counts as authenticated.
  bool authorizes(const HttpRequest& request) const override {
    return findHeader(request, "x-echo-key") == "open";
  }
};

class ServerTest : public ::testing::Test {
 protected:
  ServerTest() {
    std::random_device random;
    folder_ =
        std::filesystem::temp_directory_path() / ("velbra-server-" + std::to_string(random()));
    options_.port = 0;
    options_.endpointFile = folder_ / "run" / "debug-endpoint.json";
    options_.coreVersion = "0.11.3";
    options_.appVersion = "1.2.3";
  }
  ~ServerTest() override {
    server_.reset();
    std::filesystem::remove_all(folder_);
  }

  json dispatch(std::string_view method, const json& params) {
    if (method == "runtime.status") return json{{"running", false}};
    if (method == "big.reply") {
      ++bigReplies_;
      return json{{"text", std::string(512 * 1024, 'x')}};
    }
    if (method == "slow.call") {
      std::this_thread::sleep_for(std::chrono::milliseconds(params.value("ms", 0)));
      return json{{"slept", params.value("ms", 0)}};
    }
    if (method == "preferences.set" && onPreference) return onPreference(params);
    throw shared::CoreError("core.unknownRequest", "没有这个请求");
  }

  void start() {
    auto factory = requests::debug::debugServerFactory(
        {{"/mcp", [](const HttpHandlerContext&) { return std::make_shared<EchoHandler>(); }}});
    server_ = factory(
        options_,
        [this](std::string_view method, const json& params, const platform::CancellationToken&) {
          return dispatch(method, params);
        },
        nullptr, log_);
    std::string error;
    ASSERT_TRUE(server_->start(error)) << error;
    port_ = server_->port();
    std::ifstream in(options_.endpointFile);
    token_ = json::parse(in)["token"].get<std::string>();
  }

  // A WebSocket client that has completed its hello.
  std::unique_ptr<DebugClient> greeted(const std::string& name = "test") {
    auto client = std::make_unique<DebugClient>(port_);
    EXPECT_NE(client->upgrade().find("101"), std::string::npos);
    const auto hello = client->call(0, "debug.hello", {{"client", name}, {"token", token_}});
    EXPECT_TRUE(hello.contains("result")) << hello.dump();
    return client;
  }

  std::filesystem::path folder_;
  DebugServerOptions options_;
  std::shared_ptr<RecordingLog> log_ = std::make_shared<RecordingLog>();
  std::function<json(const json&)> onPreference;
  std::atomic<int> bigReplies_{0};
  std::shared_ptr<DebugServer> server_;
  std::uint16_t port_ = 0;
  std::string token_;
};

// A stop that waited for a client's time-out would take minutes with these; one that does not
// ends within a poll or two. The bound is far from both, so load cannot decide the case.
constexpr auto kPromptStop = std::chrono::seconds(30);

void withMinuteTimeouts(DebugServerOptions& options) {
  options.helloDeadlineMs = 120000;
  options.closeDrainMs = 120000;
  options.idleTimeoutMs = 120000;
}

TEST_F(ServerTest, EndpointFileLivesWhileTheServerListens) {
  withMinuteTimeouts(options_);
  start();
  EXPECT_NE(port_, 0);
  std::ifstream in(options_.endpointFile);
  const auto file = json::parse(in);
  std::vector<std::string> keys;
  for (const auto& [key, value] : file.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"appVersion", "coreVersion", "pid", "port", "startedAt",
                                            "token", "url"}));
  EXPECT_EQ(file["url"], "ws://127.0.0.1:" + std::to_string(port_) + "/");
  EXPECT_EQ(file["port"], port_);
  EXPECT_EQ(file["token"].get<std::string>().size(), 32u);
  struct stat info {};
  ASSERT_EQ(::stat(options_.endpointFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto client = greeted("my-tool");
  const auto status = server_->connections();
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].client, "my-tool");
  EXPECT_EQ(status[0].connectedAt.size(), 20u);

  const auto began = Clock::now();
  server_->stop();
  EXPECT_LT(Clock::now() - began, kPromptStop);
  EXPECT_EQ(DebugClient::closeCode(client->nextMessage()), 1001);
  EXPECT_FALSE(server_->listening());
  EXPECT_EQ(server_->port(), 0);
  EXPECT_FALSE(std::filesystem::exists(options_.endpointFile));
}

TEST_F(ServerTest, StopIsPromptWhateverStageTheClientsAreIn) {
  withMinuteTimeouts(options_);
  start();
  auto idle = greeted();
  DebugClient silent(port_);  // still in its request head
  silent.sendRaw("GET / HT");
  DebugClient upgraded(port_);  // no hello yet
  upgraded.upgrade();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto began = Clock::now();
  server_->stop();
  EXPECT_LT(Clock::now() - began, kPromptStop);
}

TEST_F(ServerTest, HelloFirstWithTheTokenAndInTime) {
  options_.helloDeadlineMs = 400;
  start();
  {
    DebugClient client(port_);
    client.upgrade();
    const auto began = Clock::now();
    const auto frame = client.nextMessage(3000);
    EXPECT_EQ(DebugClient::closeCode(frame), 4001);
    EXPECT_EQ(frame.payload.substr(2), "握手后没有及时完成 debug.hello");
    EXPECT_GE(Clock::now() - began, std::chrono::milliseconds(300));
  }
  {
    DebugClient client(port_);
    client.upgrade();
    const auto reply = client.call(7, "runtime.status");
    EXPECT_EQ(reply["error"]["code"], -32000);
    EXPECT_EQ(reply["error"]["data"]["code"], "debug.unauthorized");
    const auto frame = client.nextMessage();
    EXPECT_EQ(DebugClient::closeCode(frame), 4001);
    EXPECT_EQ(frame.payload.substr(2), "没有先完成 debug.hello");
  }
  for (const json& params : {json{{"client", "x"}}, json{{"client", "x"}, {"token", "0"}}}) {
    DebugClient client(port_);
    client.upgrade();
    EXPECT_EQ(client.call(1, "debug.hello", params)["error"]["data"]["code"], "debug.unauthorized");
    EXPECT_EQ(DebugClient::closeCode(client.nextMessage()), 4001);
  }
  auto client = greeted();
  EXPECT_EQ(client->call(2, "runtime.status")["result"], json({{"running", false}}));
}

TEST_F(ServerTest, CloseCodesTellTheClientWhy) {
  options_.maxMessageBytes = 1024;
  start();
  const struct {
    const char* name;
    std::uint8_t opcode;
    std::string payload;
    int code;
    std::string reason;
  } cases[] = {
      {"binary message", 2, "abc", 1003, "不接受客户端发送的二进制消息"},
      {"client code echoed", 8, std::string("\x0f\xa0", 2), 4000, ""},
      {"close without code", 8, "", 1000, ""},
      {"close 1005 becomes 1000", 8, std::string("\x03\xed", 2), 1000, ""},
      {"invalid UTF-8", 1, "\xc0\xaf", 1007, ""},
      {"message too big", 1, std::string(1025, 'a'), 1009, ""},
      {"reserved opcode", 3, "", 1002, ""},
  };
  for (const auto& c : cases) {
    auto client = greeted();
    client->sendFrame(c.opcode, c.payload);
    const auto frame = client->nextMessage();
    EXPECT_EQ(DebugClient::closeCode(frame), c.code) << c.name;
    EXPECT_EQ(frame.payload.substr(std::min<std::size_t>(2, frame.payload.size())), c.reason)
        << c.name;
  }
  {
    auto client = greeted();
    client->sendRaw(std::string("\x81\x01", 2) + "a");  // unmasked
    EXPECT_EQ(DebugClient::closeCode(client->nextMessage()), 1002);
  }
  auto client = greeted();
  client->sendFrame(9, "ping!");
  const auto pong = client->next();
  EXPECT_EQ(pong.opcode, 10);
  EXPECT_EQ(pong.payload, "ping!");
}

TEST_F(ServerTest, PingsTheSilentAndClosesTheIdle) {
  options_.pingIntervalMs = 200;
  options_.idleTimeoutMs = 900;
  start();
  auto client = greeted();
  const auto ping = client->next(2000);
  EXPECT_EQ(ping.opcode, 9);
  EXPECT_TRUE(ping.payload.empty());
  DebugClient::Frame frame;
  do {
    frame = client->next(3000);
  } while (frame.opcode == 9);
  EXPECT_EQ(DebugClient::closeCode(frame), 1008);
  EXPECT_EQ(frame.payload.substr(2), "长时间没有收到数据");
}

TEST_F(ServerTest, ALongRequestIsNotIdleAndRequestsStayInOrder) {
  options_.idleTimeoutMs = 400;
  start();
  auto client = greeted();
  client->sendText(
      {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "slow.call"}, {"params", {{"ms", 900}}}});
  client->sendText(
      {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "slow.call"}, {"params", {{"ms", 0}}}});
  const auto first = json::parse(client->nextMessage().payload);
  const auto second = json::parse(client->nextMessage().payload);
  EXPECT_EQ(first["id"], 1);
  EXPECT_EQ(second["id"], 2);
  // Silent afterwards: the idle clock restarted when the long request was done.
  EXPECT_EQ(DebugClient::closeCode(client->nextMessage(2000)), 1008);
}

TEST_F(ServerTest, ThirtyTwoAuthenticatedConnectionsAreServedAndTheNextIsRefused) {
  start();
  std::vector<std::unique_ptr<DebugClient>> held;
  for (int i = 0; i < 32; ++i) held.push_back(greeted("held-" + std::to_string(i)));
  {
    // Its hello proves the token but finds no place: no reply tells it it is in, only the close.
    auto extra = std::make_unique<DebugClient>(port_);
    EXPECT_NE(extra->upgrade().find("101"), std::string::npos);
    extra->sendText({{"jsonrpc", "2.0"},
                     {"id", 0},
                     {"method", "debug.hello"},
                     {"params", {{"client", "extra"}, {"token", token_}}}});
    const auto closing = extra->nextMessage();
    EXPECT_EQ(closing.opcode, 8) << closing.payload;
    EXPECT_EQ(DebugClient::closeCode(closing), 1008);
    EXPECT_NE(closing.payload.find("调试连接已满"), std::string::npos);
    // An HTTP request with the credentials its route asks for needs a place as well.
    DebugClient http(port_);
    http.sendRaw("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                 "\r\nX-Echo-Key: open\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(http.readAll().substr(0, 32), "HTTP/1.1 503 Service Unavailable");
  }
  EXPECT_EQ(server_->connections().size(), 32u);
  held.pop_back();  // its reader ends, the next prune frees the place
  ASSERT_TRUE(testsupport::eventually([&] { return server_->connections().size() == 31; }));
  auto next = greeted("next");
  EXPECT_TRUE(next->call(1, "runtime.status").contains("result"));
  EXPECT_TRUE(held.front()->call(1, "runtime.status").contains("result"));
}

// Connections that have not shown what they are (an unfinished head, an upgrade without its
// hello) wait on the accept thread: a crowd of them costs no thread and pushes nobody out.
TEST_F(ServerTest, WaitingConnectionsHoldNoThreadAndPushNobodyOut) {
  options_.helloDeadlineMs = 120000;  // nothing ends by its time-out here
  start();
  auto served = greeted("before");
  const auto threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
  };
  const auto threadsBefore = threads();
  const std::string unfinished =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  std::vector<std::unique_ptr<DebugClient>> waiting;
  for (std::size_t i = 0; i < 4 * kMaxPendingConnections; ++i) {
    waiting.push_back(std::make_unique<DebugClient>(port_));
    if (i % 2 == 0) {
      waiting.back()->sendRaw(unfinished);
    } else {
      EXPECT_NE(waiting.back()->upgrade().find("101"), std::string::npos);  // and no hello
    }
  }
  auto after = greeted("after");
  EXPECT_TRUE(served->call(1, "runtime.status").contains("result"));
  EXPECT_TRUE(after->call(1, "runtime.status").contains("result"));
  // "after" has its reader and writer; the crowd has none.
  EXPECT_LE(threads(), threadsBefore + 2);
  for (const auto& client : waiting) {
    const auto frame = client->next(50);
    EXPECT_FALSE(frame.closed);
    EXPECT_EQ(frame.opcode, 0);
  }
}

TEST_F(ServerTest, AFloodOfConnectionsWithoutTheTokenLeavesTheClientWithItServed) {
  start();
  auto before = greeted("before");
  // Twice the pool, each reconnecting the moment the server closes it: an unfinished head, or
  // an upgrade without a hello.
  std::atomic<bool> flooding{true};
  std::atomic<int> reconnects{0};
  std::vector<std::thread> flood;
  const std::string unfinished =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  for (std::size_t i = 0; i < 2 * kMaxPendingConnections; ++i) {
    flood.emplace_back([&, i] {
      while (flooding.load()) {
        DebugClient attacker(port_);
        if (i % 2 == 0) {
          attacker.sendRaw(unfinished);
        } else {
          attacker.upgrade();
        }
        while (flooding.load() && !attacker.next(200).closed) {
        }
        ++reconnects;
      }
    });
  }
  ASSERT_TRUE(testsupport::eventually(
      [&] { return reconnects.load() > static_cast<int>(4 * kMaxPendingConnections); }));
  int answered = 0;
  for (int i = 0; i < 10; ++i) {
    auto client = greeted("legit-" + std::to_string(i));
    answered += client->call(1, "runtime.status").contains("result") ? 1 : 0;
  }
  DebugClient http(port_);
  http.sendRaw("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
               "\r\nX-Echo-Key: open\r\nContent-Length: 2\r\n\r\nok");
  const auto echoed = http.readAll();
  EXPECT_TRUE(before->call(1, "runtime.status").contains("result"));
  flooding = false;
  for (auto& thread : flood) thread.join();
  EXPECT_EQ(answered, 10);
  EXPECT_TRUE(echoed.ends_with("echo:ok")) << echoed;
}

TEST_F(ServerTest, EventsReachSubscribersAndDropsAreCounted) {
  start();
  auto client = greeted();
  auto other = greeted();  // never subscribes
  EXPECT_EQ(client->call(1, "debug.subscribe", {{"events", {"runtime.*"}}})["result"],
            json({{"events", {"runtime.*"}}}));
  server_->broadcast("media.changed", json::object());
  server_->broadcast("runtime.stateChanged", json{{"state", "running"}});
  const auto event = json::parse(client->nextMessage().payload);
  EXPECT_EQ(event, json({{"jsonrpc", "2.0"},
                         {"method", "runtime.stateChanged"},
                         {"params", {{"state", "running"}}}}));
  EXPECT_EQ(other->nextMessage(300).opcode, 0);

  // A client that reads nothing: what does not fit the queue is dropped, counted, and reported
  // once it has read everything.
  DebugClient slow(port_, 4096);
  slow.upgrade();
  slow.call(0, "debug.hello", {{"client", "slow"}, {"token", token_}});
  slow.call(1, "debug.subscribe", {{"events", {"*"}}});
  constexpr int kEvents = 6000;
  const std::string filler(2000, 'f');
  for (int i = 0; i < kEvents; ++i) server_->broadcast("x.y", json{{"n", i}, {"f", filler}});
  int delivered = 0;
  std::int64_t dropped = 0;
  int reports = 0;
  int lastSeen = -1;
  for (;;) {
    const auto frame = slow.nextMessage(1000);
    if (frame.opcode != 1) break;
    const auto message = json::parse(frame.payload);
    if (message["method"] == "debug.eventsDropped") {
      ++reports;
      dropped += message["params"]["count"].get<std::int64_t>();
      // Everything before the report was sent; the gap it reports lies before the next event.
      continue;
    }
    const int n = message["params"]["n"];
    EXPECT_GT(n, lastSeen);
    lastSeen = n;
    ++delivered;
  }
  EXPECT_GE(reports, 1);
  EXPECT_GE(delivered, 1024);
  EXPECT_EQ(delivered + dropped, kEvents);
}

TEST_F(ServerTest, AClientThatDoesNotReadItsRepliesIsClosed) {
  options_.queueByteLimit = 2 << 20;
  // Time enough to read the close after the wait below, however loaded the machine.
  options_.closeDrainMs = 120000;
  start();
  DebugClient client(port_, 4096);
  client.upgrade();
  client.call(0, "debug.hello", {{"client", "greedy"}, {"token", token_}});
  for (int i = 0; i < 60; ++i) {
    client.sendText({{"jsonrpc", "2.0"}, {"id", i}, {"method", "big.reply"}});
  }
  // Not reading until the server has closed the connection (60 × 512 KiB is far past its
  // queue and the sockets' buffers): a closing connection is no longer listed.
  ASSERT_TRUE(testsupport::eventually([&] { return server_->connections().empty(); },
                                      std::chrono::seconds(60)));
  // Nor does it hold a place while its last frames wait: all 32 are free for others.
  std::vector<std::unique_ptr<DebugClient>> others;
  for (int i = 0; i < 32; ++i) others.push_back(greeted("after-" + std::to_string(i)));
  EXPECT_EQ(server_->connections().size(), 32u);
  int replies = 0;
  DebugClient::Frame frame;
  for (;;) {
    frame = client.nextMessage(30000);
    if (frame.opcode != 1) break;
    ++replies;
  }
  EXPECT_EQ(DebugClient::closeCode(frame), 1008);
  EXPECT_LT(replies, 60);
}

TEST_F(ServerTest, AClientThatStopsReadingIsDroppedAndItsThreadsEnd) {
  const struct {
    const char* name;
    std::size_t queueBytes;
    std::uint32_t sendStallMs;
    std::uint32_t closeDrainMs;
    int requests;
    int readFirst;
  } cases[] = {
      // Its queue overflows and the 1008 close waits behind a reply it never takes.
      {"never reads, closed", 2 << 20, 90000, 200, 60, 0},
      // The queue has room for every reply, but the socket takes nothing more.
      {"stops reading mid-stream", std::size_t{64} << 20, 300, 5000, 40, 2},
  };
  for (const auto& c : cases) {
    options_.queueByteLimit = c.queueBytes;
    options_.sendStallMs = c.sendStallMs;
    options_.closeDrainMs = c.closeDrainMs;
    start();
    std::atomic<int> changes{0};
    server_->setStatusCallback([&changes] { ++changes; });
    DebugClient client(port_, 4096);
    client.upgrade();
    client.call(0, "debug.hello", {{"client", "stalled"}, {"token", token_}});
    for (int i = 0; i < c.requests; ++i) {
      client.sendText({{"jsonrpc", "2.0"}, {"id", i}, {"method", "big.reply"}});
    }
    int replies = 0;
    while (replies < c.readFirst && client.nextMessage(30000).opcode == 1) ++replies;
    // The hello and the end of the connection each report; the end comes only once its
    // reader and writer are done with it, so its place is free again.
    EXPECT_TRUE(
        testsupport::eventually([&] { return changes.load() == 2; }, std::chrono::seconds(60)))
        << c.name;
    EXPECT_TRUE(server_->connections().empty()) << c.name;
    DebugClient::Frame frame;
    for (;;) {
      frame = client.nextMessage(30000);
      if (frame.opcode != 1) break;
      ++replies;
    }
    // Cut off mid-reply, or its close frame went out just before.
    EXPECT_TRUE(frame.closed || DebugClient::closeCode(frame) == 1008) << c.name;
    EXPECT_LT(replies, c.requests) << c.name;
    server_->setStatusCallback({});  // before `changes` goes
  }
}

TEST_F(ServerTest, PlainHttpGoesToItsRouteAfterTheLocalCheck) {
  start();
  const auto exchange = [&](const std::string& head, const std::string& body = "") {
    DebugClient client(port_);
    client.sendRaw(head + body);
    return client.readAll();
  };
  const auto host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  const auto echoed =
      exchange("POST /mcp HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\n", "hello");
  EXPECT_EQ(echoed.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_TRUE(echoed.ends_with("\r\n\r\necho:hello")) << echoed;

  const struct {
    std::string head;
    const char* status;
  } refused[] = {
      {"POST /mcp HTTP/1.1\r\nHost: evil.test:" + std::to_string(port_) + "\r\n\r\n", "403"},
      {"POST /mcp HTTP/1.1\r\n" + host + "Origin: http://localhost:1\r\n\r\n", "403"},
      {"GET / HTTP/1.1\r\n" + host + "Origin: http://127.0.0.1:" + std::to_string(port_ + 1) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
       "403"},
      {"DELETE /mcp HTTP/1.1\r\n" + host + "\r\n", "500"},
      {"GET /mcp/ HTTP/1.1\r\n" + host + "\r\n", "404"},
      {"POST / HTTP/1.1\r\n" + host + "\r\n", "405"},
      {"GET / HTTP/1.1\r\n" + host + "\r\n", "426"},
      {"GET / HTTP/1.0\r\n" + host + "\r\n", "400"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(exchange(c.head).substr(9, 3), c.status) << c.head;
  }
  std::lock_guard guard(log_->lock);
  ASSERT_EQ(log_->entries.size(), 1u);
  EXPECT_EQ(log_->entries[0].code, "debug.mcpFailed");
  EXPECT_EQ(log_->entries[0].context, json({{"target", "/mcp"}}));
}

TEST_F(ServerTest, ARestartAskedForOnItsOwnConnectionRunsAfterTheReply) {
  // The core's preference listener calls apply on the thread that set the preference, here the
  // server's own reader thread; stopping there would join that very thread.
  std::shared_ptr<DebugHost> host;
  auto factory = requests::debug::debugServerFactory();
  host = std::make_shared<DebugHost>(
      DebugHostOptions{options_.endpointFile, "0.11.3", "1.2.3"},
      [this](std::string_view method, const json& params, const platform::CancellationToken&) {
        return dispatch(method, params);
      },
      nullptr, nullptr, log_, factory);
  onPreference = [&host](const json& params) {
    host->apply({params["value"].get<bool>(), 0});
    return json::object();
  };
  host->apply({true, 0});
  ASSERT_TRUE(host->status().listening);
  port_ = static_cast<std::uint16_t>(host->status().port);
  std::ifstream in(options_.endpointFile);
  token_ = json::parse(in)["token"].get<std::string>();
  auto client = greeted();
  EXPECT_EQ(client->call(1, "preferences.set", {{"key", "debug.enabled"}, {"value", false}}),
            json({{"id", 1}, {"jsonrpc", "2.0"}, {"result", json::object()}}));
  EXPECT_EQ(DebugClient::closeCode(client->nextMessage()), 1001);
  // The restart runs on a thread of its own after the reply; the file goes before listening ends.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  bool listening = true;
  while ((listening = host->status().listening) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(listening);
  EXPECT_FALSE(std::filesystem::exists(options_.endpointFile));
  host->stop();
}

TEST_F(ServerTest, ATakenPortIsReportedAndNothingIsWritten) {
  std::string error;
  const auto holder = TcpListener::open(0, error);
  ASSERT_TRUE(holder);
  auto host = std::make_shared<DebugHost>(
      DebugHostOptions{options_.endpointFile, "0.11.3", "1.2.3"}, nullptr, nullptr, nullptr, log_,
      requests::debug::debugServerFactory());
  host->apply({true, holder->port()});
  const auto status = host->status();
  EXPECT_TRUE(status.enabled);
  EXPECT_FALSE(status.listening);
  EXPECT_EQ(status.port, 0);
  const auto expected =
      "无法监听端口 " + std::to_string(holder->port()) + "，可能已被占用（错误码 ";
  EXPECT_EQ(status.error.value_or("").rfind(expected, 0), 0u) << status.error.value_or("");
  EXPECT_FALSE(std::filesystem::exists(options_.endpointFile));
  std::lock_guard guard(log_->lock);
  ASSERT_EQ(log_->entries.size(), 1u);
  EXPECT_EQ(log_->entries[0].code, "debug.listenFailed");
  EXPECT_EQ(log_->entries[0].context, json({{"port", holder->port()}}));
}

}  // namespace
}  // namespace velbra::infra::debug
