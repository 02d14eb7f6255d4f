#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "script_fixture.hpp"

namespace velbra::script_tests {
namespace {

constexpr const char* kPrefix = "插件 t 的脚本";

// The calling thread's processor time. The time rule counts the time the script ran, never more
// than real time, so a stop never comes before its deadline; whether a call ran on unstopped is
// judged by the work it did, which a busy machine's scheduling does not stretch.
std::chrono::milliseconds threadCpuNow() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::milliseconds(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// --- loading -------------------------------------------------------------------------------

struct LoadCase {
  const char* name;
  const char* module;
  const char* code;
  const char* messageStart;  // the message begins with this
};

class ScriptLoadTest : public ScriptTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ScriptLoadTest, RefusesTheModuleWithItsMessage) {
  const LoadCase& c = GetParam();
  const CoreError error = loadFailure(c.module);
  EXPECT_EQ(error.code(), c.code);
  EXPECT_TRUE(std::string(error.what()).starts_with(c.messageStart)) << error.what();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptLoadTest,
    ::testing::Values(
        LoadCase{"syntax", "export default {", "mappers.invalidPackage",
                 "插件 t 的 main.js 无法编译：SyntaxError"},
        LoadCase{"defaultNumber", "export default 5;", "mappers.invalidPackage",
                 "插件 t 的 main.js 必须用 export default 导出一个对象"},
        LoadCase{"noDefault", "export const a = 1;", "mappers.invalidPackage",
                 "插件 t 的 main.js 必须用 export default 导出一个对象"},
        LoadCase{"readNotFunction", "export default { read: 1 };", "mappers.invalidPackage",
                 "插件 t 导出的 read 必须是函数"},
        LoadCase{"tablesNumber", "export default { tables: 3 };", "mappers.invalidPackage",
                 "插件 t 导出的 tables 必须是对象"},
        LoadCase{"getterThrows", "export default { get write() { throw 'no'; } };",
                 "mappers.invalidPackage", "插件 t 的 main.js 无法读取导出的函数：no"},
        LoadCase{"tablesGetterThrows", "export default { get tables() { throw 'no'; } };",
                 "mappers.invalidPackage", "插件 t 的 main.js 无法读取导出的 tables：no"},
        LoadCase{"topLevelThrow", "throw new TypeError('bad'); export default {};",
                 "mappers.invalidPackage", "插件 t 的 main.js 无法加载：TypeError: bad ["},
        LoadCase{"import", "import x from 'other.js'; export default {};", "mappers.invalidPackage",
                 "插件 t 的 main.js 无法加载："},
        LoadCase{"topLevelAwait", "await 1; export default {};", "mappers.invalidPackage",
                 "插件 t 的 main.js 不能使用顶层 await"},
        LoadCase{"topLevelAwaitSettled", "await Promise.resolve(1); export default {};",
                 "mappers.invalidPackage", "插件 t 的 main.js 不能使用顶层 await"},
        LoadCase{"topLevelLoop", "for (;;) {} export default {};", "mappers.limitExceeded",
                 "插件 t 的脚本在 加载 时执行超过 50 毫秒，已中止"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptTest, ABadHeaderStopsCreationInTheCallStageForm) {
  host.headerJson = "{not json";
  const CoreError error = loadFailure("export default {};");
  EXPECT_EQ(error.code(), "mappers.scriptError");
  EXPECT_TRUE(std::string(error.what())
                  .starts_with(std::string(kPrefix) + "在 初始化 ctx.header 时出错：SyntaxError"))
      << error.what();
}

TEST_F(ScriptTest, TheEnvironmentHasNoClockAndNoRandom) {
  auto script = load(R"(
    export default { reset(ctx) {
      ctx.log.warn([typeof Math.random, typeof Date, typeof console, typeof setTimeout,
                    typeof JSON.parse, typeof Proxy, typeof Map, typeof Uint8Array,
                    typeof Promise, typeof BigInt, typeof eval, typeof WeakRef].join(","));
    } };)");
  script->reset(true);
  EXPECT_EQ(bindings.takeCalls(),
            R"(warn("undefined,undefined,undefined,undefined,function,function,function,)"
            R"(function,function,function,function,undefined"))");
}

TEST_F(ScriptTest, PresenceQueriesFollowTheExports) {
  auto script = load(R"(
    export default { read() {}, onA12() {}, tables: { crc(ctx, a) { return a; }, n: 1 } };)");
  EXPECT_TRUE(script->hasRead());
  EXPECT_TRUE(script->hasA12());
  EXPECT_FALSE(script->hasWrite());
  EXPECT_FALSE(script->hasReset());
  EXPECT_FALSE(script->hasDevice());
  EXPECT_TRUE(script->hasTable("crc"));
  EXPECT_FALSE(script->hasTable("n"));
  EXPECT_FALSE(script->hasTable("missing"));
}

TEST_F(ScriptTest, AbsentExportsDoNothing) {
  auto script = load("export default {};");
  EXPECT_EQ(script->read(ScriptBus::cpu, 0x8000), std::nullopt);
  script->write(ScriptBus::cpu, 0x8000, 1);
  script->reset(false);
  script->onKey({"KeyA", true});
  script->onDevice("kbd", "ready");
  script->onA12();
  EXPECT_TRUE(bindings.calls.empty());
}

// --- limits --------------------------------------------------------------------------------

TEST_F(ScriptTest, AnEndlessReadStopsByTheTimeRuleAndTheNextCallGetsAFreshBudget) {
  auto script = load(R"(
    export default { read(ctx, bus, address) {
      if (address === 0) for (;;) {}
      let x = 0;
      for (let i = 0; i < 20000; ++i) x += i;  // long enough for the engine to poll the clock
      return x & 255;
    } };)");
  const auto start = std::chrono::steady_clock::now();
  const auto startCpu = threadCpuNow();
  const CoreError error = callFailure([&] { script->read(ScriptBus::cpu, 0); });
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  const auto worked = threadCpuNow() - startCpu;
  EXPECT_EQ(error.code(), "mappers.limitExceeded");
  EXPECT_STREQ(error.what(), "插件 t 的脚本在 read 时执行超过 50 毫秒，已中止");
  // Not before the deadline, and soon after it: the loop did not work on for long.
  EXPECT_GE(elapsed.count(), 50);
  EXPECT_LT(worked.count(), 400);
  EXPECT_TRUE(script->read(ScriptBus::cpu, 1).has_value());
}

// Host calls that wait `wait` each (as when a busy machine gives the core to other work, or a
// host function blocks), and a script that works a few milliseconds around `calls` of them.
class WaitingBindings final : public tools::RecordingScriptBindings {
 public:
  explicit WaitingBindings(std::chrono::milliseconds wait) : wait_(wait) {}
  std::uint64_t random(std::uint64_t max) override {
    std::this_thread::sleep_for(wait_);
    return RecordingScriptBindings::random(max);
  }

 private:
  std::chrono::milliseconds wait_;
};

std::string workingAroundWaits(int calls) {
  // The first work lets the engine poll the clock before any wait.
  return "function work() { let x = 0; for (let i = 0; i < 30000; ++i) x += i; return x; }\n"
         "export default { write(ctx) { work(); for (let k = 0; k < " +
         std::to_string(calls) + "; ++k) { ctx.random(2); work(); } } };";
}

// Time the thread spends not running the script counts neither against a call's limit nor
// against the frame's budget: a call that waits three times 40 ms while it works a few
// milliseconds ends normally, twice in one frame.
TEST_F(ScriptTest, TimeTheThreadSpendsWaitingCountsNotAgainstTheLimit) {
  WaitingBindings waiting(std::chrono::milliseconds(40));
  waiting.storage = bindings.storage;
  auto script = ScriptContext::create("t", workingAroundWaits(3), host, waiting, {});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(script->write(ScriptBus::cpu, 0x8000, 1));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
  script->startFrame();
  EXPECT_NO_THROW(script->write(ScriptBus::cpu, 0x8000, 1));
  EXPECT_NO_THROW(script->write(ScriptBus::cpu, 0x8000, 1));
}

// But steady time still bounds a call, at ten times its limit: a call held up 600 ms outside
// its own code ends at its next work, though it ran little.
TEST_F(ScriptTest, ACallHeldUpPastTenTimesItsLimitEndsThoughItRanLittle) {
  WaitingBindings stuck(std::chrono::milliseconds(600));
  stuck.storage = bindings.storage;
  auto script = ScriptContext::create("t", workingAroundWaits(1), host, stuck, {});
  const CoreError error = callFailure([&] { script->write(ScriptBus::cpu, 0x8000, 1); });
  EXPECT_EQ(error.code(), "mappers.limitExceeded");
}

// Loops inside the engine's own functions, bounded only by a length or by backtracking, that
// no memory limit stops: each must end by the time rule, at the top level as in a call.
struct BuiltInLoop {
  const char* name;
  const char* body;
};

const BuiltInLoop kBuiltInLoops[] = {
    {"regexBacktracking", R"(/^(a+)+$/.test("a".repeat(36) + "!"))"},
    {"regexReplace", R"("x".repeat(40).replace(/(x+x+)+y/g, ""))"},
    {"sparseIndexOf", "const a = []; a.length = 2 ** 32 - 1; a.indexOf(1)"},
    {"sparseLastIndexOf", "const a = []; a.length = 2 ** 32 - 1; a.lastIndexOf(1)"},
    {"arrayLikeIncludes", "Array.prototype.includes.call({ length: 2 ** 53 - 1 }, 1)"},
    {"sparseJoin", R"(const a = []; a.length = 2 ** 32 - 1; a.join(""))"},
    {"sparseEvery", "const a = []; a.length = 2 ** 32 - 1; a.every(() => false)"},
    {"sparseReduce", "const a = [1]; a.length = 2 ** 32 - 1; a.reduce((x) => x)"},
    {"arrayLikeReverse", "Array.prototype.reverse.call({ length: 2 ** 53 - 1 })"},
    {"arrayLikeSort", "Array.prototype.sort.call({ length: 2 ** 32 - 1 })"},
    {"arrayLikeCopyWithin", "Array.prototype.copyWithin.call({ length: 2 ** 53 - 1 }, 1, 0)"},
    {"sparseSplice", "const a = []; a.length = 2 ** 32 - 1; a.splice(1, 1)"},
    {"sparseFlat", "const a = []; a.length = 2 ** 32 - 1; a.flat()"},
    {"sparseSlice", "const a = []; a.length = 2 ** 32 - 1; a.slice(0)"},
    // A few megabytes each, well inside the memory limit. The memory limit caps one call at
    // about the time limit in an optimised build, so those rows repeat it a few times: a loop
    // of a few rounds polls the handler only every ten thousand steps, and only the built-in's
    // own poll can stop it in time.
    {"typedSort",
     "const a = new Uint16Array(2 ** 21); for (let i = 0; i < 4096; ++i) a[i] = i * 13;\n"
     "for (let n = 4096; n < a.length; n *= 2) a.copyWithin(n, 0, n);\n"
     "for (let k = 0; k < 4; ++k) a.slice().sort()"},
    {"typedJoin", R"(new Uint8Array(2 ** 23).join(""))"},
    {"typedSetArrayLike", "new Uint8Array(2 ** 24).set({ length: 2 ** 24 })"},
    {"bigIntMultiply", "const x = 1n << 6000000n; for (let k = 0; k < 8; ++k) (x - 1n) * (x - 3n)"},
    {"bigIntPower", "for (let k = 0; k < 8; ++k) 7n ** 3000000n"},
    {"bigIntDivide",
     "for (let k = 0; k < 4; ++k) ((1n << 4000000n) - 1n) / ((1n << 2000000n) - 3n)"},
    {"bigIntToString", "((1n << 4000000n) - 1n).toString()"},
    {"stringRepeat", R"(for (let k = 0; k < 8; ++k) "ab".repeat(2 ** 23))"},
    {"stringPadStart", R"(for (let k = 0; k < 8; ++k) "".padStart(2 ** 24, "ab"))"},
    // Compilers that run no script code in between: a pattern of half a million classes, one
    // class of thirty thousand ranges (each merged into all before it), and texts of millions
    // of tokens given to eval and new Function.
    {"regexCompile", R"(let s = "[\\u0000-\\uffff]"; for (let i = 0; i < 19; i++) s += s; )"
                     R"(for (let k = 0; k < 4; ++k) new RegExp(s))"},
    {"regexClassRanges",
     R"(new RegExp("[" + String.fromCharCode(...Array.from({ length: 30000 }, (_, i) => 0x1000 + 2 * i)) + "]"))"},
    {"evalParse", R"(let s = "1+"; for (let i = 0; i < 22; i++) s += s; eval(s + "1"))"},
    {"functionParse",
     R"(let s = "a;"; for (let i = 0; i < 22; i++) s += s; new Function("let a;" + s))"},
};

// Every row runs for several limits without the polls, in an optimised build as under the
// sanitizers, so each must be stopped.
TEST_F(ScriptTest, LoopsInsideBuiltInsStopByTheTimeRule) {
  std::chrono::milliseconds worst{0};
  int stopped = 0;
  for (const BuiltInLoop& loop : kBuiltInLoops) {
    SCOPED_TRACE(loop.name);
    const std::string body = loop.body;
    const auto expectStopped = [&](auto&& action, const std::string& where) {
      const auto start = threadCpuNow();
      std::optional<CoreError> error;
      try {
        action();
      } catch (const CoreError& e) {
        error = e;
      }
      const auto took = threadCpuNow() - start;
      worst = std::max(worst, took);
      if (error) {
        ++stopped;
        EXPECT_EQ(error->code(), "mappers.limitExceeded") << where;
        EXPECT_EQ(std::string(error->what()),
                  "插件 t 的脚本在 " + where + " 时执行超过 50 毫秒，已中止");
      } else {
        ADD_FAILURE() << where << " ended unstopped after " << took.count() << " ms";
      }
    };
    expectStopped([&] { load(body + ";\nexport default {};"); }, "加载");
    auto script = load("export default { write(ctx) {\n" + body + ";\n} };");
    expectStopped([&] { script->write(ScriptBus::cpu, 0x8000, 0); }, "write");
  }
  EXPECT_GT(stopped, 0);
  // The longest stop in processor time, compilation included; for the record, not asserted.
  RecordProperty("worstStopMilliseconds", static_cast<int>(worst.count()));
}

// Thousands of short calls in one frame share the frame's budget of one time limit.
TEST_F(ScriptTest, AFrameSharesOneTimeLimitAmongItsCalls) {
  auto script = load(R"(
    export default {
      onTimer(ctx) { let x = 0; for (let i = 0; i < 2000; ++i) x += i; },
      write(ctx) {},
    };)");
  // Before the first frame only the limit per call holds.
  for (int i = 0; i < 200; ++i) script->onTimer("t");
  // Many calls fit in a frame's budget; a frame whose thread a busy machine kept waiting may
  // fit fewer, so a few frames are tried.
  int calls = 0;
  std::optional<CoreError> spent;
  for (int frame = 0; frame < 20 && calls <= 10; ++frame) {
    script->startFrame();
    calls = 0;
    spent = callFailure([&] {
      for (;; ++calls) script->onTimer("t");
    });
  }
  EXPECT_GT(calls, 10);
  ASSERT_TRUE(spent);
  EXPECT_EQ(spent->code(), "mappers.limitExceeded");
  EXPECT_STREQ(spent->what(), "插件 t 的脚本在 onTimer 时执行超过 50 毫秒，已中止");
  // A spent budget fails every call at once, whatever its stage, until the next frame.
  EXPECT_STREQ(callFailure([&] { script->write(ScriptBus::cpu, 0x8000, 1); }).what(),
               "插件 t 的脚本在 write 时执行超过 50 毫秒，已中止");
  script->startFrame();
  script->onTimer("t");
}

TEST_F(ScriptTest, UnboundedRecursionHitsTheStackRule) {
  auto script = load("export default { onKey(ctx) { const f = (n) => f(n + 1) + 1; f(0); } };");
  const CoreError error = callFailure([&] { script->onKey({"KeyA", true}); });
  EXPECT_EQ(error.code(), "mappers.limitExceeded");
  EXPECT_STREQ(error.what(), "插件 t 的脚本在 onKey 时调用栈超出上限");
  // The context stays usable: the same call fails the same way, without a crash.
  EXPECT_STREQ(callFailure([&] { script->onKey({"KeyB", false}); }).what(), error.what());
}

TEST_F(ScriptTest, FortyMegabytesHitTheMemoryRuleNamingTheLimit) {
  auto script = load(R"(
    export default { write(ctx) { const big = new Uint8Array(40 * 1024 * 1024); big[0] = 1; } };)");
  const CoreError error = callFailure([&] { script->write(ScriptBus::cpu, 0, 0); });
  EXPECT_EQ(error.code(), "mappers.limitExceeded");
  EXPECT_STREQ(error.what(), "插件 t 的脚本在 write 时超出 32 MB 的内存上限");
}

// --- thrown values -------------------------------------------------------------------------

struct ThrowCase {
  const char* name;
  const char* statement;
  const char* code;
  const char* message;  // the whole message
};

class ScriptThrowTest : public ScriptTest, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(ScriptThrowTest, TurnsTheThrownValueIntoText) {
  const ThrowCase& c = GetParam();
  auto script = load(std::string("export default {\nwrite(ctx) {\n") + c.statement + "\n} };");
  const CoreError error = callFailure([&] { script->write(ScriptBus::cpu, 0x8000, 0); });
  EXPECT_EQ(error.code(), c.code);
  EXPECT_STREQ(error.what(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptThrowTest,
    ::testing::Values(
        ThrowCase{"string", "throw 'boom';", "mappers.scriptError",
                  "插件 t 的脚本在 write 时出错：boom"},
        ThrowCase{"error", "throw new Error('x');", "mappers.scriptError",
                  "插件 t 的脚本在 write 时出错：Error: x [at write (main.js:3)]"},
        ThrowCase{"nameless", "const e = new Error('m'); e.name = ''; throw e;",
                  "mappers.scriptError", "插件 t 的脚本在 write 时出错：m [at write (main.js:3)]"},
        ThrowCase{"null", "throw null;", "mappers.limitExceeded",
                  "插件 t 的脚本在 write 时超出 32 MB 的内存上限"},
        ThrowCase{"number", "throw 42;", "mappers.scriptError", "插件 t 的脚本在 write 时出错：42"},
        ThrowCase{"unconvertible", "throw { toString() { throw 1; } };", "mappers.scriptError",
                  "插件 t 的脚本在 write 时出错：抛出了无法转成文字的值"},
        ThrowCase{"symbol", "throw Symbol('s');", "mappers.scriptError",
                  "插件 t 的脚本在 write 时出错：抛出了无法转成文字的值"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- results -------------------------------------------------------------------------------

TEST_F(ScriptTest, ReadResultsDriveTheBusOrNot) {
  auto script = load(R"(
    const answers = [undefined, 0, 255, -0, 7.0];
    export default { read(ctx, bus, address) { return answers[address]; } };)");
  EXPECT_EQ(script->read(ScriptBus::cpu, 0), std::nullopt);
  EXPECT_EQ(script->read(ScriptBus::cpu, 1), 0);
  EXPECT_EQ(script->read(ScriptBus::cpu, 2), 255);
  EXPECT_EQ(script->read(ScriptBus::cpu, 3), 0);
  EXPECT_EQ(script->read(ScriptBus::ppu, 4), 7);
}

TEST_F(ScriptTest, ReadRefusesEveryOtherResult) {
  auto script = load(R"(
    const answers = ["1", true, null, NaN, 2.5, -1, 256, {}];
    export default { read(ctx, bus, address) { return answers[address]; } };)");
  for (std::uint16_t i = 0; i < 8; ++i) {
    const CoreError error = callFailure([&] { script->read(ScriptBus::cpu, i); });
    EXPECT_EQ(error.code(), "mappers.scriptError") << i;
    EXPECT_STREQ(error.what(), "插件 t 的 read 必须返回 0 到 255 的整数或 undefined") << i;
  }
}

TEST_F(ScriptTest, CallbacksReceiveTheirArguments) {
  auto script = load(R"(
    export default {
      reset(ctx, kind) { ctx.log.warn("reset " + kind); },
      read(ctx, bus, address) { ctx.log.warn(`read ${bus} ${address} ${this.tag}`); },
      write(ctx, bus, address, value) { ctx.log.warn(`write ${bus} ${address} ${value}`); },
      onKey(ctx, e) { ctx.log.warn(`key ${Object.keys(e)} ${e.code} ${e.down}`); },
      onMouse(ctx, e) { ctx.log.warn(`mouse ${Object.keys(e)} ${e.kind} ${e.x} ${e.buttons} ${e.wheel}`); },
      onTapeEdge(ctx, level, samples) { ctx.log.warn(`tape ${level} ${samples}`); },
      onTimer(ctx, name) { ctx.log.warn("timer " + name); },
      onCircuit(ctx, id) { ctx.log.warn("circuit " + id); },
      onDevice(ctx, id, event) { ctx.log.warn(`device ${id} ${event}`); },
      onA12(ctx) { ctx.log.warn("a12 " + arguments.length); },
      tag: "me",
    };)");
  script->reset(true);
  script->reset(false);
  script->read(ScriptBus::ppu, 0x2000);
  script->write(ScriptBus::cpu, 0x8000, 5);
  script->onKey({"KeyQ", false});
  contracts::hardware::MouseInput mouse;
  mouse.kind = contracts::hardware::MouseInput::kWheel;
  mouse.x = 1.5;
  mouse.buttons = 5;
  mouse.wheel = -3;
  script->onMouse(mouse);
  script->onTapeEdge(1, 4000000000u);
  script->onTimer("irq");
  script->onCircuit("mmc3");
  script->onDevice("kbd", "ready");
  script->onA12();
  const std::vector<std::string> expected = {
      R"(warn("reset power"))",
      R"(warn("reset soft"))",
      R"(warn("read ppu 8192 me"))",
      R"(warn("write cpu 32768 5"))",
      R"(warn("key code,down KeyQ false"))",
      R"(warn("mouse kind,x,y,dx,dy,buttons,wheel wheel 1.5 5 -3"))",
      R"(warn("tape 1 4000000000"))",
      R"(warn("timer irq"))",
      R"(warn("circuit mmc3"))",
      R"(warn("device kbd ready"))",
      R"(warn("a12 1"))",
  };
  EXPECT_EQ(bindings.calls, expected);
}

TEST_F(ScriptTest, TablesAreCalledWithTheirValuesAndChecked) {
  auto script = load(R"(
    export default { tables: {
      sum(ctx, ...v) { return v.reduce((a, b) => a + b, 0) + (this === undefined ? 1000 : 0); },
      big() { return 4294967295; },
      neg() { return -1; },
      frac() { return 0.5; },
      boom() { throw "no"; },
    } };)");
  const std::vector<std::uint32_t> values = {1, 2, 4000000000u};
  EXPECT_EQ(script->table("sum", values), 4000000003u);
  EXPECT_EQ(script->table("big", {}), 4294967295u);
  for (const char* name : {"neg", "frac"}) {
    const CoreError error = callFailure([&] { script->table(name, {}); });
    EXPECT_EQ(error.code(), "mappers.scriptError");
    EXPECT_EQ(std::string(error.what()),
              std::string("插件 t 的 tables.") + name + " 必须返回 0 到 4294967295 的整数");
  }
  const CoreError missing = callFailure([&] { script->table("nope", {}); });
  EXPECT_STREQ(missing.what(), "插件 t 没有导出 tables.nope");
  const CoreError thrown = callFailure([&] { script->table("boom", {}); });
  EXPECT_STREQ(thrown.what(), "插件 t 的脚本在 tables.boom 时出错：no");

  auto without = load("export default {};");
  const CoreError none = callFailure([&] { without->table("sum", {}); });
  EXPECT_EQ(none.code(), "mappers.scriptError");
  EXPECT_STREQ(none.what(), "插件 t 没有导出 tables.sum");
}

// --- device events -------------------------------------------------------------------------

TEST_F(ScriptTest, ADeviceEventRaisedInsideACallWaitsUntilItReturns) {
  auto script = load(R"(
    export default {
      write(ctx, bus, address, value) {
        ctx.log.warn("write begins");
        ctx.device("kbd").write("data", value);
        ctx.log.warn("write ends");
        if (value === 9) throw "late";
      },
      onDevice(ctx, id, event) {
        ctx.log.warn(`device ${id} ${event}`);
        if (event === "first") ctx.device("kbd").write("data", 2);  // raises "second"
      },
    };)");
  bindings.onDeviceWrite = [&](std::size_t, std::string_view, std::uint8_t value) {
    script->onDevice("kbd", value == 2 ? "second" : "first");
  };
  script->write(ScriptBus::cpu, 0x4020, 1);
  const std::vector<std::string> expected = {
      R"(warn("write begins"))",     R"(deviceWrite(0, "data", 1))", R"(warn("write ends"))",
      R"(warn("device kbd first"))", R"(deviceWrite(0, "data", 2))", R"(warn("device kbd second"))",
  };
  EXPECT_EQ(bindings.calls, expected);
  bindings.calls.clear();

  // A call that throws drops what it queued; the next call starts with an empty queue.
  callFailure([&] { script->write(ScriptBus::cpu, 0x4020, 9); });
  bindings.onDeviceWrite = nullptr;
  script->write(ScriptBus::cpu, 0x4020, 3);
  const std::vector<std::string> afterDrop = {
      R"(warn("write begins"))", R"(deviceWrite(0, "data", 9))", R"(warn("write ends"))",
      R"(warn("write begins"))", R"(deviceWrite(0, "data", 3))", R"(warn("write ends"))",
  };
  EXPECT_EQ(bindings.calls, afterDrop);
}

TEST_F(ScriptTest, AThrowWhileDeliveringFailsInTheOnDeviceStage) {
  auto script = load(R"(
    export default {
      write(ctx) { ctx.device("kbd").write("data", 1); },
      onDevice() { throw "deaf"; },
    };)");
  bindings.onDeviceWrite = [&](std::size_t, std::string_view, std::uint8_t) {
    script->onDevice("kbd", "ready");
  };
  const CoreError error = callFailure([&] { script->write(ScriptBus::cpu, 0, 0); });
  EXPECT_STREQ(error.what(), "插件 t 的脚本在 onDevice 时出错：deaf");
  bindings.onDeviceWrite = nullptr;
  const CoreError direct = callFailure([&] { script->onDevice("kbd", "x"); });
  EXPECT_STREQ(direct.what(), "插件 t 的脚本在 onDevice 时出错：deaf");
}

TEST_F(ScriptTest, AHostFailureIsUncatchableAndNamesTheCause) {
  auto script = load(R"(
    export default { write(ctx) {
      try { ctx.device("kbd").write("data", 1); } catch (e) { ctx.log.warn("caught"); }
    } };)");
  bindings.onDeviceWrite = [](std::size_t, std::string_view, std::uint8_t) {
    throw std::runtime_error("kaput");
  };
  const CoreError error = callFailure([&] { script->write(ScriptBus::cpu, 0, 0); });
  EXPECT_EQ(error.code(), "mappers.scriptError");
  EXPECT_TRUE(std::string(error.what())
                  .starts_with("插件 t 的脚本在 write 时出错：InternalError: 宿主内部错误：kaput"))
      << error.what();
  EXPECT_EQ(bindings.takeCalls(), R"(deviceWrite(0, "data", 1))");
}

}  // namespace
}  // namespace velbra::script_tests
