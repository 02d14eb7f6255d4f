// Scripts written to hurt the host: deep recursion in try/catch, long function names, getters
// and toString on thrown values, huge messages. Each is run as main.js's top level (what the
// trial at install and at start runs) and inside the handlers; each must end in its failure,
// with its message, promptly, and leave the engine sound.

#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "script_fixture.hpp"

namespace velbra::script_tests {
namespace {

// The thread's processor time: the work a stop let the script do, which a busy machine's
// scheduling does not stretch (the limit counts it too).
std::chrono::milliseconds hostileCpuNow() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::milliseconds(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

constexpr const char* kLimit = "mappers.limitExceeded";
constexpr const char* kScript = "mappers.scriptError";
constexpr const char* kTimeText = "执行超过 50 毫秒，已中止";

struct HostileScript {
  const char* name;
  const char* body;
  // At the top level (load) and in a handler: the code, and a fragment of the message ("" for
  // the time rule's text, "-" when the row ends normally).
  const char* code;
  const char* text;
};

// The recursion of the crash and slow reports: a stack overflow is caught at every depth and
// the catch recurses again, each error building a back-trace of the whole stack.
#define RECURSE_IN_CATCH \
  "function f(k) { try { return f(k + 1); } catch (e) { return f(k + 1) + f(k + 1); } }\n"

const HostileScript kHostileScripts[] = {
    {"recursionWithTenThousandCharacterName",
     RECURSE_IN_CATCH "Object.defineProperty(f, 'name', { value: 'a'.repeat(10000) });\nf(0)",
     kLimit, ""},
    {"recursionWithThreeThousandCharacterName",
     RECURSE_IN_CATCH "Object.defineProperty(f, 'name', { value: 'a'.repeat(3000) });\nf(0)",
     kLimit, ""},
    {"recursionWithPlainName", RECURSE_IN_CATCH "f(0)", kLimit, ""},
    {"recursionBuildingErrors",
     "function g(k) { try { return g(k + 1); } catch (e) { new Error('again'); return g(k + 1); } "
     "}\n"
     "Object.defineProperty(g, 'name', { value: 'b'.repeat(5000) });\ng(0)",
     kLimit, ""},
    {"recursionThrowingFromNativeCalls",
     "function h(k) { try { return h(k + 1); } catch (e) { try { null.x; } catch (_) {} return h(k "
     "+ 1); } }\n"
     "Object.defineProperty(h, 'name', { value: 'c'.repeat(5000) });\nh(0)",
     kLimit, ""},
    {"getterOnMessageThrows",
     "const e = new Error('m'); Object.defineProperty(e, 'message', { get() { throw new "
     "Error('inner'); } });\n"
     "throw e",
     kScript, "Error: "},
    {"getterOnNameLoops",
     "const e = new Error('m'); Object.defineProperty(e, 'name', { get() { for (;;) {} } "
     "});\nthrow e",
     kLimit, ""},
    {"prototypeNameGetterLoops",
     "Object.defineProperty(Error.prototype, 'name', { get() { for (;;) {} } });\n"
     "throw new Error('x')",
     kLimit, ""},
    {"toStringLoops", "throw { toString() { for (;;) {} } }", kLimit, ""},
    {"toStringThrowsItself", "throw { toString() { throw this; } }", kScript,
     "抛出了无法转成文字的值"},
    {"toStringRecursesForEver", "const o = { toString() { return String(o); } };\nthrow o", kScript,
     "抛出了无法转成文字的值"},
    {"hugeMessage", "throw new Error('x'.repeat(1 << 20))", kScript, "Error: xxxx"},
    {"hugeName", "const e = new Error('m'); e.name = 'n'.repeat(1 << 20);\nthrow e", kScript,
     "nnnn"},
    {"hugeThrownString", "throw 's'.repeat(1 << 20)", kScript, "ssss"},
    {"millionCharacterFunctionName",
     "function g() { null.x; }\nObject.defineProperty(g, 'name', { value: 'g'.repeat(1 << 20) "
     "});\ng()",
     kScript, "TypeError: cannot read property 'x' of null [at gggg"},
    {"caughtOverflowWithLongNameEndsNormally",
     "function d() { d(); }\nObject.defineProperty(d, 'name', { value: 'd'.repeat(10000) });\n"
     "try { d(); } catch (e) {}",
     "-", "-"},
};

#undef RECURSE_IN_CATCH

// An error reply carries the message: a hostile text is cut well short of its megabytes.
constexpr std::size_t kMessageCap = 8192;

class HostileScriptTest : public ScriptTest {
 protected:
  // Runs the action and checks how it ended; returns the processor time it took.
  std::chrono::milliseconds expectEnd(const HostileScript& row, const std::string& stage,
                                      const std::function<void()>& action) {
    SCOPED_TRACE(stage);
    const auto start = hostileCpuNow();
    std::optional<CoreError> error;
    try {
      action();
    } catch (const CoreError& e) {
      error = e;
    }
    const auto took = hostileCpuNow() - start;
    if (std::string(row.code) == "-") {
      EXPECT_FALSE(error) << error->what();
      return took;
    }
    if (!error) {
      ADD_FAILURE() << "ended without a failure";
      return took;
    }
    const std::string message = error->what();
    const bool load = stage == "加载";
    // Only the limits keep their own code at the top level; the rest refuse the package.
    const std::string code =
        load && std::string(row.code) == kScript ? "mappers.invalidPackage" : row.code;
    EXPECT_EQ(error->code(), code) << message.substr(0, 300);
    if (std::string(row.text).empty()) {
      EXPECT_EQ(message, "插件 t 的脚本在 " + stage + " 时" + kTimeText);
    } else {
      EXPECT_NE(message.find(row.text), std::string::npos) << message.substr(0, 300);
    }
    EXPECT_LE(message.size(), kMessageCap);
    return took;
  }
};

TEST_F(HostileScriptTest, EachEndsInItsFailureAtLoadAndInEveryHandler) {
  std::chrono::milliseconds worst{0};
  for (const HostileScript& row : kHostileScripts) {
    SCOPED_TRACE(row.name);
    const std::string body = row.body;
    worst = std::max(worst, expectEnd(row, "加载", [&] { load(body + ";\nexport default {};"); }));
    std::unique_ptr<ScriptContext> script;
    ASSERT_NO_THROW(script = load("export default {\n"
                                  "  reset(ctx, kind) { if (kind === 'soft') {\n" +
                                  body +
                                  ";\n} },\n"
                                  "  write(ctx, bus, address) {\n" +
                                  body +
                                  ";\n},\n"
                                  "  read(ctx, bus, address) {\n" +
                                  body +
                                  ";\n},\n"
                                  "  onTimer(ctx) {\n" +
                                  body +
                                  ";\n},\n"
                                  "};"));
    worst = std::max(worst, expectEnd(row, "reset", [&] { script->reset(false); }));
    worst =
        std::max(worst, expectEnd(row, "write", [&] { script->write(ScriptBus::cpu, 0x8000, 1); }));
    worst = std::max(worst, expectEnd(row, "read", [&] { script->read(ScriptBus::cpu, 0x8000); }));
    script->startFrame();
    worst = std::max(worst, expectEnd(row, "onTimer", [&] { script->onTimer("t"); }));
    // The engine is whole after it: the context still answers an ordinary call.
    script->startFrame();
    EXPECT_NO_THROW(script->reset(true));
  }
  // The longest stop in processor time, a few times the limit at most; before the back-trace
  // builder polled the clock the recursions ran on for tens of seconds (minutes under the
  // sanitizers), so twenty times the limit tells a stop from none on any machine.
  EXPECT_LT(worst.count(), 1000);
  RecordProperty("worstStopMilliseconds", static_cast<int>(worst.count()));
}

// The reported scripts, as main.js: the first crashed the engine, the second ran for 23 to 42 s.
TEST_F(HostileScriptTest, TheReportedScriptsStopByTheTimeRule) {
  for (const char* file : {"plugin-backtrace-crash.js", "plugin-backtrace-slow.js"}) {
    SCOPED_TRACE(file);
    std::ifstream in(std::filesystem::path(VELBRA_SCRIPT_DATA_DIR) / file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(text.empty());
    const CoreError error = loadFailure(text);
    EXPECT_EQ(error.code(), kLimit);
    EXPECT_EQ(std::string(error.what()), std::string("插件 t 的脚本在 加载 时") + kTimeText);
  }
}

// Near the memory limit the back-trace of an error could not be stored: the engine then threw
// over the pending error, freed it and wrote into it (the sanitizers' use after free, a crash
// in an optimised build). Memory is filled to the limit, then errors are thrown by a function
// of a long name, whose stack text cannot be made, while small frees let the errors themselves
// be made. The time limit is out of the way: memory is the limit that binds here.
TEST_F(HostileScriptTest, ABackTraceThatRunsOutOfMemoryOnlyLosesTheBackTrace) {
  const std::string fill = R"(
    function g() { return null.x; }
    Object.defineProperty(g, "name", { value: "n".repeat(200000) });
    const keep = [];
    for (const size of [1 << 20, 1 << 16, 1 << 12, 1 << 8, 16]) {
      try { for (;;) keep.push(new Uint8Array(size)); } catch (e) {}
    }
    let caught = 0;
    for (let i = 0; i < 300 && keep.length; i++) {
      try { g(); } catch (e) { caught++; }
      keep.pop();
    }
    keep.length = 0;
  )";
  contracts::mappers::ScriptLimits generous;
  generous.timeMilliseconds = 600'000;
  EXPECT_NO_THROW(
      ScriptContext::create("t", fill + "export default {};", host, bindings, generous));
  auto script = ScriptContext::create(
      "t", "export default { write(ctx) {\n" + fill + "\n}, read() { return 7; } };", host,
      bindings, generous);
  EXPECT_NO_THROW(script->write(ScriptBus::cpu, 0x8000, 0));
  EXPECT_EQ(script->read(ScriptBus::cpu, 0x8000), std::optional<std::uint8_t>(7));
}

}  // namespace
}  // namespace velbra::script_tests
