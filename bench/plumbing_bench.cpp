// Cost of the per-request and per-event plumbing: routing, the reply path and publishing.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bootstrap/host/core_events.hpp"
#include "bootstrap/host/request_reply.hpp"
#include "platform/error_log.hpp"
#include "platform/request_router.hpp"
#include "shared/schema/schema.hpp"

namespace {

using nlohmann::json;
using velbra::platform::CancellationToken;

class NullLog final : public velbra::platform::ErrorLog {
 public:
  void record(const velbra::platform::ErrorLogEntry&) noexcept override {}
};

// About as many methods as the core registers.
void fillRouter(velbra::platform::RequestRouter& router) {
  for (int i = 0; i < 127; ++i) {
    router.add("module", "module.method" + std::to_string(i),
               [](const json& params, const CancellationToken&) { return params; });
  }
}

void BM_RouterDispatch(benchmark::State& state) {
  velbra::platform::RequestRouter router;
  fillRouter(router);
  const json params = {{"speed", 100}};
  const CancellationToken token;
  for (auto _ : state) benchmark::DoNotOptimize(router.dispatch("module.method64", params, token));
}
BENCHMARK(BM_RouterDispatch);

void BM_RunRequestSmall(benchmark::State& state) {
  velbra::platform::RequestRouter router;
  fillRouter(router);
  NullLog log;
  const CancellationToken token;
  for (auto _ : state) {
    benchmark::DoNotOptimize(velbra::bootstrap::runRequest(router, log, "1", "module.method64",
                                                           R"({"speed":100})", token));
  }
}
BENCHMARK(BM_RunRequestSmall);

void BM_PublishNoListeners(benchmark::State& state) {
  velbra::bootstrap::CoreEvents events;
  const json payload = {{"power", true}, {"mode", "running"}};
  for (auto _ : state) events.publish("runtime.stateChanged", payload);
}
BENCHMARK(BM_PublishNoListeners);

void BM_PublishFourSubscribers(benchmark::State& state) {
  velbra::bootstrap::CoreEvents events;
  int seen = 0;
  for (int i = 0; i < 4; ++i)
    events.subscribe([&seen](const std::string&, const json&) { ++seen; });
  const json payload = {{"power", true}, {"mode", "running"}};
  for (auto _ : state) events.publish("runtime.stateChanged", payload);
  benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_PublishFourSubscribers);

void BM_PublishPrimaryText(benchmark::State& state) {
  velbra::bootstrap::CoreEvents events;
  std::size_t bytes = 0;
  events.setPrimaryListener(
      [&bytes](const std::string&, const std::string& text) { bytes += text.size(); });
  const json payload = {{"power", true}, {"mode", "running"}};
  for (auto _ : state) events.publish("runtime.stateChanged", payload);
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_PublishPrimaryText);

void BM_SchemaReadGamepadMessage(benchmark::State& state) {
  const json message = json::parse(
      R"({"type":"gamepad","index":0,"id":"pad","connected":true,)"
      R"("buttons":[true,false,false,false,true,false,false,false,false,false,false,false,false,false,false,false],)"
      R"("axes":[0.0,-0.5,1.0,0.25]})");
  namespace schema = velbra::shared::schema;
  for (auto _ : state) {
    schema::rejectUnknownFields(message, "输入消息",
                                {"type", "index", "id", "connected", "buttons", "axes"});
    benchmark::DoNotOptimize(
        schema::readInteger(schema::requireField(message, "index"), "index", 0, 15));
    benchmark::DoNotOptimize(schema::readString(schema::requireField(message, "id"), "id", 0, 256));
    benchmark::DoNotOptimize(schema::readBoolArray(schema::requireField(message, "buttons"),
                                                   "buttons", std::nullopt, 32));
    benchmark::DoNotOptimize(
        schema::readAxisArray(schema::requireField(message, "axes"), "axes", std::nullopt, 16));
  }
}
BENCHMARK(BM_SchemaReadGamepadMessage);

}  // namespace
