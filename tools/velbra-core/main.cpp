// velbra-core: the core without a window. The first line of standard input is the launch
// object; every further line is one JSON-RPC 2.0 request, answered on standard output as one
// JSON line, with the core's events as notifications {"jsonrpc","method","params"} in between.
//
// Besides the JSON-RPC members a request line may carry:
//   "wait": false      send the next line without waiting for this reply (default: wait)
//   "paramsText": "…"  hand the core this parameter text as it is, instead of "params"
// and a line {"input": {...}} hands one input message to the core (errors are printed as
// {"inputError": {...}}); a line {"sleep": N} waits N milliseconds, for events that come late.
// At the end of input the driver waits for every reply, then stops the core. With --stats it reports the start time and the memory at rest on standard error.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "requests/host/core.hpp"
#include "shared/core_error.hpp"
#include "shared/json_text.hpp"

namespace {
using nlohmann::json;
using velbra::requests::host::Core;

class Output {
 public:
  void line(const json& value) {
    const auto text = velbra::shared::jsonText(value);
    std::lock_guard guard(lock_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex lock_;
};

class Outstanding {
 public:
  void add() {
    std::lock_guard guard(lock_);
    ++count_;
  }
  void done() {
    std::lock_guard guard(lock_);
    --count_;
    changed_.notify_all();
  }
  void waitBelow(int limit) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return count_ < limit; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int count_ = 0;
};

int numericCode(const std::string& code) {
  if (code == "core.unknownRequest") return -32601;
  if (code == "core.invalidParams") return -32602;
  if (code == "core.internal") return -32603;
  return -32000;
}

json errorObject(int number, const std::string& code, const std::string& message) {
  return {{"code", number}, {"message", message}, {"data", {{"code", code}}}};
}

json parseOrText(const std::string& text) {
  auto value = json::parse(text, nullptr, false);
  return value.is_discarded() ? json(text) : value;
}

long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool stats = argc > 1 && std::strcmp(argv[1], "--stats") == 0;
  Output out;
  Outstanding outstanding;
  Core core;
  core.setEventCallback([&out](const std::string& name, const std::string& payload) {
    out.line({{"jsonrpc", "2.0"}, {"method", name}, {"params", parseOrText(payload)}});
  });

  std::string line;
  if (!std::getline(std::cin, line)) {
    out.line({{"error", {{"code", "core.invalidParams"}, {"message", "缺少启动参数"}}}});
    return 2;
  }
  try {
    const auto began = std::chrono::steady_clock::now();
    const auto answer = core.start(line);
    const auto elapsed = std::chrono::steady_clock::now() - began;
    out.line(json::parse(answer));
    if (stats) {
      std::fprintf(stderr, "start %.1f ms, resident %ld KB\n",
                   std::chrono::duration<double, std::milli>(elapsed).count(), residentKilobytes());
    }
  } catch (const velbra::shared::CoreError& error) {
    out.line({{"error", {{"code", error.code()}, {"message", error.what()}}}});
    return 2;
  } catch (const std::exception& error) {
    out.line({{"error", {{"code", "core.internal"}, {"message", error.what()}}}});
    return 2;
  }

  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const auto message = json::parse(line, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
      out.line({{"jsonrpc", "2.0"},
                {"id", nullptr},
                {"error", errorObject(-32700, "core.invalidParams", "报文不是合法的 JSON")}});
      continue;
    }
    if (const auto sleep = message.find("sleep"); sleep != message.end() && sleep->is_number()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(sleep->get<int>()));
      continue;
    }
    if (const auto input = message.find("input"); input != message.end()) {
      try {
        core.input(input->dump());
      } catch (const velbra::shared::CoreError& error) {
        out.line({{"inputError", {{"code", error.code()}, {"message", error.what()}}}});
      }
      continue;
    }
    const json id = message.value("id", json());
    const auto method = message.find("method");
    if (method == message.end() || !method->is_string() || id.is_null()) {
      out.line({{"jsonrpc", "2.0"},
                {"id", id},
                {"error", errorObject(-32600, "core.invalidParams", "请求要有 id 与 method")}});
      continue;
    }
    std::string paramsText = "{}";
    if (const auto text = message.find("paramsText"); text != message.end() && text->is_string()) {
      paramsText = text->get<std::string>();
    } else if (const auto params = message.find("params");
               params != message.end() && !params->is_null()) {
      paramsText = params->dump();
    }
    const bool wait = message.value("wait", true);
    outstanding.add();
    core.request(id.is_string() ? id.get<std::string>() : id.dump(), method->get<std::string>(),
                 paramsText, [&out, &outstanding, id](bool ok, const std::string& text) {
                   json reply{{"jsonrpc", "2.0"}, {"id", id}};
                   const auto body = json::parse(text, nullptr, false);
                   if (ok) {
                     reply["result"] = body;
                   } else {
                     const auto code = body.value("code", std::string("core.internal"));
                     reply["error"] =
                         errorObject(numericCode(code), code, body.value("message", std::string()));
                   }
                   out.line(reply);
                   outstanding.done();
                 });
    if (wait) outstanding.waitBelow(1);
  }
  outstanding.waitBelow(1);
  core.stop();
  return 0;
}
