// The 31 inspector methods: what the handlers fill in before the service call (over a service
// that remembers its calls), and end to end through the router on the real FC, nestest's
// instruction trace against its log.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "failure_text.hpp"
#include "inspector_rig.hpp"
#include "requests/inspector/inspector_requests.hpp"
#include "requests/runtime/runtime_requests.hpp"
#include "testdata.hpp"

namespace velbra::inspectortest {
namespace {

using contracts::inspector::InspectorService;
using nlohmann::json;
using testsupport::failureOf;

// Every call leaves "<operation> <arguments>" in `calls`.
class CallLog final : public InspectorService {
 public:
  std::vector<hw::MemorySpace> listSpaces() override {
    return note("listSpaces"), std::vector<hw::MemorySpace>{};
  }
  std::vector<std::uint8_t> readMemory(const std::string& s, std::uint32_t a,
                                       std::uint32_t n) override {
    note("readMemory " + s + " " + std::to_string(a) + " " + std::to_string(n));
    return std::vector<std::uint8_t>(n, 7);
  }
  std::uint64_t writeMemory(const std::string& s, std::uint32_t a,
                            std::span<const std::uint8_t> b) override {
    note("writeMemory " + s + " " + std::to_string(a) + " " + std::to_string(b.size()));
    return b.size();
  }
  hw::AddressTarget resolve(const std::string&, std::uint32_t) override {
    return {"ram", "", 5, "x"};
  }
  std::vector<contracts::inspector::StateReport> getState(
      const std::optional<std::string>& m) override {
    note("getState " + m.value_or("-"));
    return {};
  }
  contracts::inspector::StateReport setState(const std::string& m,
                                             std::span<const hw::StateField> f) override {
    note("setState " + m + " " + f[0].name + "=" + std::to_string(f[0].value));
    return {m, true, {{f[0].name, f[0].value, "d"}}};
  }
  contracts::inspector::SnapshotReport snapshot(const std::optional<std::string>&) override {
    return {};
  }
  contracts::inspector::WatchEntry watch(const std::string& p) override { return {p, 1}; }
  void unwatch(const std::string& p) override { note("unwatch " + p); }
  std::vector<hw::DisassembledInstruction> disassemble(std::uint16_t a, std::uint32_t n) override {
    note("disassemble " + std::to_string(a) + " " + std::to_string(n));
    return {};
  }
  contracts::inspector::CdlReport startCdl() override { return {"", 16384, 0, 0}; }
  contracts::inspector::CdlReport stopCdl() override { return {}; }
  contracts::inspector::CdlReport saveCdl(const std::string& f) override {
    note("saveCdl [" + f + "]");
    return {"/x/" + f, 1, 2, 3};
  }
  std::uint32_t startRecording(const hw::RecorderSpec& s, const std::string& f) override {
    std::ostringstream out;
    out << "startRecording kind " << int(s.kind) << " address " << s.address << " stack "
        << int(s.stackBytes) << " ranges " << s.ranges.size() << " skip " << s.skip.size()
        << " max " << s.maxLines << " unique " << s.unique << " ring " << s.ring << " [" << f
        << "]";
    note(out.str());
    return 9;
  }
  contracts::inspector::RecordingReport stopRecording(std::uint32_t id, bool callLog) override {
    note("stopRecording " + std::to_string(id) + " " + std::to_string(callLog));
    return {"/x/f", 3, true};
  }
  hw::RecorderSlice readRecording(std::uint32_t id, std::uint64_t from, std::uint32_t n) override {
    note("readRecording " + std::to_string(id) + " " + std::to_string(from) + " " +
         std::to_string(n));
    return {};
  }
  hw::Breakpoint addBreakpoint(hw::BreakpointKind k, std::uint16_t a, std::uint16_t e,
                               const std::string& c) override {
    note("addBreakpoint " + std::to_string(int(k)) + " " + std::to_string(a) + " " +
         std::to_string(e) + " [" + c + "]");
    return {1, k, a, e, 0, true, c};
  }
  hw::Breakpoint updateBreakpoint(std::uint32_t id, std::optional<bool>,
                                  const std::optional<std::string>&) override {
    note("updateBreakpoint " + std::to_string(id));
    return {id, hw::BreakpointKind::reset, 0, 0, 0, false, ""};
  }
  std::vector<hw::Breakpoint> listBreakpoints() override { return {}; }
  void removeBreakpoint(std::uint32_t id) override {
    note("removeBreakpoint " + std::to_string(id));
  }
  std::uint64_t clearBreakpoints() override { return 4; }
  std::vector<hw::CallFrame> callStack() override { return {{hw::kFrameNmi, 1, 2, 3, 4}}; }
  void startProfiler() override { note("startProfiler"); }
  hw::ProfileReport stopProfiler() override { return {}; }
  hw::ProfileReport profile() override { return {true, 10, {{hw::kFrameRoot, 0, 1, 10, 10}}}; }
  void startEventLog(std::uint32_t n) override { note("startEventLog " + std::to_string(n)); }
  void stopEventLog() override {}
  hw::EventLogOutput eventLog(std::optional<std::uint64_t> from, std::uint32_t n) override {
    note("eventLog " + (from ? std::to_string(*from) : std::string("-")) + " " + std::to_string(n));
    return {true, 5, 0, {{5, 1, 2, hw::kEventWrite, 0x2000, 0x80, 0xC000, 99}}};
  }
  std::vector<std::uint8_t> palette() override { return std::vector<std::uint8_t>(256, 255); }

  std::vector<std::string> calls;

 private:
  void note(std::string call) { calls.push_back(std::move(call)); }
};

struct HandlerRig {
  HandlerRig() { requests::inspector::addInspectorRequests(router, service); }
  json call(const std::string& method, const json& params) {
    return router.dispatch(method, params, platform::CancellationToken());
  }
  std::shared_ptr<CallLog> service = std::make_shared<CallLog>();
  platform::RequestRouter router;
};

TEST(InspectorRequests, ThirtyOneMethodsAllUnderTheModule) {
  HandlerRig rig;
  const auto names = rig.router.methods();
  EXPECT_EQ(names.size(), 31u);
  for (const auto& name : names) EXPECT_EQ(name.rfind("inspector.", 0), 0u) << name;
  EXPECT_EQ(failureOf([&] {
              rig.call("inspector.listSpaces", {{"x", 1}});
            }).substr(0, 18),
            "core.invalidParams");
}

TEST(InspectorRequests, DefaultsTheHandlersFillIn) {
  const std::tuple<const char*, json, const char*> rows[] = {
      {"inspector.disassemble", {{"address", 4096}}, "disassemble 4096 16"},
      {"inspector.eventsStart", json::object(), "startEventLog 65536"},
      {"inspector.eventsGet", json::object(), "eventLog - 20000"},
      {"inspector.eventsGet", {{"fromFrame", 3}, {"maxEvents", 5}}, "eventLog 3 5"},
      {"inspector.traceRead", {{"id", 2}}, "readRecording 2 0 1000"},
      {"inspector.traceStart",
       {{"kind", "instruction"}},
       "startRecording kind 0 address 0 stack 0 ranges 0 skip 0 max 100000 unique 0 ring 0 []"},
      {"inspector.traceStart",
       {{"kind", "io"}, {"unique", true}, {"file", "a.txt"}},
       "startRecording kind 1 address 0 stack 0 ranges 0 skip 0 max 100000 unique 1 ring 0 "
       "[a.txt]"},
      {"inspector.traceStart",
       {{"kind", "irq"}, {"ring", true}, {"maxLines", 5}},
       "startRecording kind 2 address 0 stack 0 ranges 0 skip 0 max 5 unique 0 ring 1 []"},
      {"inspector.callLogStart",
       {{"address", 49152},
        {"stackBytes", 4},
        {"ranges", {{{"address", 0}, {"length", 16}}}},
        {"skip", {{{"address", 1}, {"value", 2}}, {{"address", 3}, {"value", 4}}}}},
       "startRecording kind 3 address 49152 stack 4 ranges 1 skip 2 max 100000 unique 0 ring 0 []"},
      {"inspector.traceStop", {{"id", 9}}, "stopRecording 9 0"},
      {"inspector.callLogStop", {{"id", 9}}, "stopRecording 9 1"},
      {"inspector.cdlSave", json::object(), "saveCdl []"},
      {"inspector.addBreakpoint", {{"kind", "nmi"}}, "addBreakpoint 4 0 0 []"},
      {"inspector.addBreakpoint",
       {{"kind", "read"}, {"address", 4096}},
       "addBreakpoint 1 4096 4096 []"},
      {"inspector.addBreakpoint",
       {{"kind", "write"}, {"address", 1}, {"endAddress", 9}, {"condition", "a == 1"}},
       "addBreakpoint 2 1 9 [a == 1]"},
      {"inspector.addBreakpoint", {{"kind", "reset"}, {"endAddress", 7}}, "addBreakpoint 6 0 7 []"},
      {"inspector.removeBreakpoint", {{"id", 5000000000LL}}, "removeBreakpoint 4294967295"},
      {"inspector.getState", json::object(), "getState -"},
      {"inspector.setState",
       {{"module", "cpu"}, {"fields", {{{"name", "pc"}, {"value", 49152}}}}},
       "setState cpu pc=49152"},
  };
  for (const auto& [method, params, call] : rows) {
    SCOPED_TRACE(method + (" " + params.dump()));
    HandlerRig rig;
    rig.call(method, params);
    ASSERT_EQ(rig.service->calls.size(), 1u);
    EXPECT_EQ(rig.service->calls[0], call);
  }
}

TEST(InspectorRequests, AnAddressBreakpointWithoutAddressIsRefusedBeforeTheService) {
  HandlerRig rig;
  for (const char* kind : {"execute", "read", "write"}) {
    EXPECT_EQ(failureOf([&] {
                rig.call("inspector.addBreakpoint", {{"kind", kind}});
              }),
              "inspector.invalidBreakpoint 此种断点要给 address");
  }
  EXPECT_TRUE(rig.service->calls.empty());
}

TEST(InspectorRequests, ResultsAndBinaryData) {
  HandlerRig rig;
  const json read =
      rig.call("inspector.readMemory", {{"space", "cpu"}, {"address", 16}, {"length", 5}});
  EXPECT_EQ(read["space"], "cpu");
  EXPECT_EQ(read["address"], 16);
  EXPECT_EQ(read["length"], 5);
  ASSERT_TRUE(read["data"].is_binary());
  EXPECT_EQ(read["data"].get_binary().size(), 5u);

  const json palette = rig.call("inspector.getPalette", json::object());
  EXPECT_EQ(palette["count"], 64);
  EXPECT_EQ(palette["data"].get_binary().size(), 256u);

  EXPECT_EQ(rig.call("inspector.resolve", {{"space", "cpu"}, {"address", 1}}),
            json::parse(R"({"target":{"kind":"ram","description":"x"}})"));
  const json added = rig.call("inspector.addBreakpoint", {{"kind", "nmi"}});
  EXPECT_FALSE(added["breakpoint"].contains("condition"));
  EXPECT_EQ(added["breakpoint"]["kind"], "nmi");
  EXPECT_EQ(rig.call("inspector.updateBreakpoint", {{"id", 3}})["breakpoint"]["kind"], "reset");
  EXPECT_EQ(rig.call("inspector.callStack", json::object())["frames"][0]["kind"], "nmi");
  EXPECT_EQ(rig.call("inspector.profilerGet", json::object())["entries"][0]["kind"], "root");
  EXPECT_EQ(rig.call("inspector.eventsGet", json::object())["events"][0]["kind"], "write");
  EXPECT_EQ(rig.call("inspector.traceStop", {{"id", 1}}),
            json::parse(R"({"file":"/x/f","lines":3,"truncated":true})"));
  EXPECT_EQ(rig.call("inspector.cdlSave", {{"file", "a.cdl"}}),
            json::parse(R"({"file":"/x/a.cdl","size":1,"codeBytes":2,"dataBytes":3})"));
  EXPECT_EQ(rig.call("inspector.unwatch", {{"path", "cpu.pc"}}), json::object());
  EXPECT_EQ(rig.call("inspector.clearBreakpoints", json::object()),
            json::parse(R"({"removed":4})"));
  EXPECT_EQ(
      rig.call("inspector.setState",
               {{"module", "cpu"}, {"fields", {{{"name", "a"}, {"value", 1}}}}})["state"],
      json::parse(
          R"({"module":"cpu","writable":true,"fields":[{"name":"a","value":1,"description":"d"}]})"));
}

// nestest.log's "A:.. X:.. Y:.. P:.. SP:.." columns of a line.
std::string registerColumns(const std::string& line) {
  const std::size_t at = line.find("A:");
  return at == std::string::npos ? "" : line.substr(at, 25);
}

TEST(InspectorRequests, NestestInstructionTraceFollowsItsLog) {
  const auto romPath = testsupport::testdataPath("nes/nestest.nes");
  const auto logPath = testsupport::testdataPath("nes/nestest.log");
  VELBRA_REQUIRE_DATA(romPath);
  VELBRA_REQUIRE_DATA(logPath);
  const auto rom = testsupport::readFileBytes(romPath);
  ASSERT_GE(rom.size(), 16u + 0x4000);
  constexpr std::size_t kInstructions = 5000;

  InspectorRig fc;
  fc.insert(std::vector<std::uint8_t>(rom.begin() + 16, rom.begin() + 16 + 0x4000));
  platform::RequestRouter router;
  requests::inspector::addInspectorRequests(router, fc.inspector);
  requests::runtime::addRuntimeRequests(router, fc.runtime);
  const auto call = [&](const char* method, const json& params) {
    return router.dispatch(method, params, platform::CancellationToken());
  };
  call("inspector.setState",
       {{"module", "cpu"}, {"fields", {{{"name", "pc"}, {"value", 0xC000}}}}});
  const json started = call("inspector.traceStart", {{"kind", "instruction"}});
  call("runtime.step", {{"unit", "instruction"}, {"count", kInstructions}});
  const json stopped = call("inspector.traceStop", {{"id", started["id"]}});
  ASSERT_EQ(stopped["lines"], kInstructions);

  std::ifstream traced(stopped["file"].get<std::string>());
  std::ifstream golden(logPath);
  int mismatches = 0;
  std::size_t compared = 0;
  for (std::string ours, theirs; compared < kInstructions && mismatches < 5; ++compared) {
    ASSERT_TRUE(std::getline(traced, ours)) << "line " << compared + 1;
    ASSERT_TRUE(std::getline(golden, theirs)) << "line " << compared + 1;
    if (ours.substr(0, 4) != theirs.substr(0, 4) ||
        registerColumns(ours) != registerColumns(theirs) || registerColumns(ours).empty()) {
      ++mismatches;
      ADD_FAILURE() << "line " << compared + 1 << "\n ours:   " << ours << "\n theirs: " << theirs;
    }
  }
  EXPECT_EQ(compared, kInstructions);
}

}  // namespace
}  // namespace velbra::inspectortest
