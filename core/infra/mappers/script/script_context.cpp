#include "infra/mappers/script/script_context.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <utility>

#include "infra/mappers/script/script_engine_state.hpp"

namespace velbra::infra::mappers {

namespace {

using shared::CoreError;

constexpr const char* kInvalidPackage = "mappers.invalidPackage";
constexpr const char* kLimitExceeded = "mappers.limitExceeded";
constexpr const char* kScriptError = "mappers.scriptError";
// The bound of a context's creation, before any script code runs.
constexpr std::uint64_t kCreationMilliseconds = 60000;

std::int64_t steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// -1 where the thread's clock cannot be read: the limit then counts steady time alone.
std::int64_t threadCpuNow() {
  timespec now{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return -1;
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A call that the machine's load slowed is let run on by the time its thread ran, but no
// further than this many times its limit in steady time: a script held up outside its own
// code (blocked in the host, paged out) still ends.
constexpr std::int64_t kSteadyBackstop = 10;

// Polled by the engine while script code runs; a true answer aborts the script with an
// error it cannot catch.
int interruptHandler(JSRuntime*, void* opaque) {
  return static_cast<ScriptEngineState*>(opaque)->outOfTime() ? 1 : 0;
}

bool isLoadStage(std::string_view stage) {
  return stage == "编译" || stage == "加载" || stage == "读取导出的函数" ||
         stage == "读取导出的 tables";
}

// A string property as text; anything else (or a throwing getter) counts as empty.
std::string stringProperty(JSContext* context, JSValueConst object, const char* name) {
  JSValue value = JS_GetPropertyStr(context, object, name);
  if (JS_IsException(value)) {
    JS_FreeValue(context, JS_GetException(context));
    return {};
  }
  std::string text;
  if (JS_IsString(value)) {
    std::size_t length = 0;
    if (const char* chars = JS_ToCStringLen(context, &length, value)) {
      text.assign(chars, length);
      JS_FreeCString(context, chars);
    } else {
      JS_FreeValue(context, JS_GetException(context));
    }
  }
  JS_FreeValue(context, value);
  return text;
}

bool hasGlobalFunction(JSContext* context, const char* name) {
  JSValue global = JS_GetGlobalObject(context);
  JSValue value = JS_GetPropertyStr(context, global, name);
  const bool found = JS_IsFunction(context, value);
  if (JS_IsException(value)) JS_FreeValue(context, JS_GetException(context));
  JS_FreeValue(context, value);
  JS_FreeValue(context, global);
  return found;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A thrown value's text goes into the error reply and the error log: a script may make it
// megabytes long (a huge message, a function name of a million characters in its stack).
constexpr std::size_t kMaxThrownText = 2048;

// Cut to the cap at a UTF-8 character boundary, marked with an ellipsis.
std::string capped(std::string text) {
  if (text.size() <= kMaxThrownText) return text;
  std::size_t end = kMaxThrownText;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text + "…";
}

// Numbers small enough for the engine's integer form stay integers.
JSValue numberValue(JSContext* context, std::int64_t value) {
  return JS_NewInt64(context, value);
}

// A value the engine owns for the length of one scope.
class ScopedValue {
 public:
  ScopedValue(JSContext* context, JSValue value) : context_(context), value_(value) {}
  ~ScopedValue() { JS_FreeValue(context_, value_); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;
  JSValueConst get() const { return value_; }
  bool isException() const { return JS_IsException(value_); }

 private:
  JSContext* context_;
  JSValue value_;
};

}  // namespace

ScriptEngineState::ScriptEngineState(std::string id, contracts::mappers::ScriptHostDescription host,
                                     contracts::mappers::ScriptBindings& target,
                                     contracts::mappers::ScriptLimits scriptLimits)
    : pluginId(std::move(id)),
      description(std::move(host)),
      bindings(target),
      limits(scriptLimits) {
  callbacks.fill(JS_UNDEFINED);
}

ScriptEngineState::~ScriptEngineState() {
  pendingDevices.clear();
  if (context) {
    auto release = [this](JSValue& value) {
      JS_FreeValue(context, value);
      value = JS_UNDEFINED;
    };
    release(ctxObject);
    release(exports);
    for (JSValue& value : callbacks) release(value);
    release(tables);
    release(tape);
    release(cpuText);
    release(ppuText);
    release(powerText);
    release(softText);
    for (auto* list : {&windows, &storages, &pads, &circuits, &devices}) {
      for (JSValue& value : *list) release(value);
      list->clear();
    }
    release(settingsValues);
    JS_FreeContext(context);
  }
  if (runtime) JS_FreeRuntime(runtime);
}

void ScriptEngineState::startClock() {
  startClock(limits.timeMilliseconds);
}

void ScriptEngineState::startClock(std::uint64_t milliseconds) {
  timedOut = false;
  callStart = steadyNow();
  allowed = static_cast<std::int64_t>(milliseconds) * 1000000;
  deadline = callStart + allowed;
  cpuMark = -1;
}

void ScriptEngineState::startCall(std::string_view stage) {
  JS_UpdateStackTop(runtime);
  timedOut = false;
  if (frameBudgetLeft <= 0) {
    timedOut = true;
    throw failure(stage, {});
  }
  callStart = steadyNow();
  const auto limit = static_cast<std::int64_t>(limits.timeMilliseconds) * 1000000;
  allowed = std::min(limit, frameBudgetLeft);
  deadline = callStart + allowed;
  cpuMark = -1;
}

void ScriptEngineState::endCall() {
  if (frameBudgetLeft != kNoFrameBudget) frameBudgetLeft -= spent(steadyNow());
}

std::int64_t ScriptEngineState::spent(std::int64_t now) const {
  if (cpuMark < 0) return now - callStart;
  const std::int64_t cpu = threadCpuNow();
  if (cpu < 0) return now - callStart;
  return (cpu - cpuMark) + (steadyAtMark - callStart);
}

bool ScriptEngineState::outOfTime() {
  const std::int64_t now = steadyNow();
  if (cpuMark < 0) {
    cpuMark = threadCpuNow();
    steadyAtMark = now;
  }
  if (now < deadline) return false;
  // The steady deadline is only when the script could have spent its time at the earliest.
  const std::int64_t left = allowed - spent(now);
  if (left > 0 && now - callStart < allowed * kSteadyBackstop) {
    deadline = now + left;
    return false;
  }
  timedOut = true;
  return true;
}

std::string ScriptEngineState::describe(JSValueConst thrown) {
  if (JS_IsError(context, thrown)) {
    const std::string name = stringProperty(context, thrown, "name");
    const std::string message = stringProperty(context, thrown, "message");
    std::string text = capped(name.empty() ? message : name + ": " + message);
    const std::string stack = stringProperty(context, thrown, "stack");
    std::size_t begin = 0;
    while (begin < stack.size() && isBlank(stack[begin])) ++begin;
    if (begin < stack.size()) {
      std::size_t end = stack.find_first_of("\r\n", begin);
      if (end == std::string::npos) end = stack.size();
      text += " [" + capped(stack.substr(begin, end - begin)) + "]";
    }
    return text;
  }
  std::size_t length = 0;
  if (const char* chars = JS_ToCStringLen(context, &length, thrown)) {
    std::string text(chars, std::min(length, kMaxThrownText + 4));
    JS_FreeCString(context, chars);
    return capped(std::move(text));
  }
  JS_FreeValue(context, JS_GetException(context));
  return "抛出了无法转成文字的值";
}

shared::CoreError ScriptEngineState::takeFailure(std::string_view stage) {
  JSValue thrown = JS_GetException(context);
  std::string text = describe(thrown);
  JS_FreeValue(context, thrown);
  return failure(stage, text);
}

shared::CoreError ScriptEngineState::failure(std::string_view stage,
                                             const std::string& text) const {
  const std::string where = std::string("在 ") + std::string(stage) + " 时";
  if (timedOut) {
    return CoreError(kLimitExceeded, scriptPrefix() + where + "执行超过 " +
                                         std::to_string(limits.timeMilliseconds) + " 毫秒，已中止");
  }
  if (text.find("out of memory") != std::string::npos || text == "null") {
    return CoreError(kLimitExceeded, scriptPrefix() + where + "超出 " +
                                         std::to_string(limits.memoryBytes / 1048576) +
                                         " MB 的内存上限");
  }
  // This engine words its stack overflow "stack overflow" where others say "Maximum call
  // stack size exceeded".
  if (text.find("Maximum call stack") != std::string::npos ||
      text.starts_with("InternalError: stack overflow")) {
    return CoreError(kLimitExceeded, scriptPrefix() + where + "调用栈超出上限");
  }
  if (isLoadStage(stage)) {
    return CoreError(kInvalidPackage,
                     "插件 " + pluginId + " 的 main.js 无法" + std::string(stage) + "：" + text);
  }
  return CoreError(kScriptError, scriptPrefix() + where + "出错：" + text);
}

namespace {

// Compiles and runs main.js, then reads and checks its exports.
void evaluateModule(ScriptEngineState& state, std::string_view moduleText) {
  JSContext* context = state.context;
  const std::string& id = state.pluginId;
  state.startClock();

  // The engine's parser wants a terminating NUL.
  const std::string source(moduleText);
  JSValue compiled = JS_Eval(context, source.c_str(), source.size(), "main.js",
                             JS_EVAL_TYPE_MODULE | JS_EVAL_FLAG_COMPILE_ONLY);
  if (JS_IsException(compiled)) {
    JSValue thrown = JS_GetException(context);
    const std::string text = state.describe(thrown);
    JS_FreeValue(context, thrown);
    // This engine has no top-level await: its parser refuses the keyword outright.
    if (!state.timedOut && text.starts_with("SyntaxError: unexpected 'await' keyword")) {
      throw CoreError(kInvalidPackage, "插件 " + id + " 的 main.js 不能使用顶层 await");
    }
    // Imports are resolved while compiling here; an import is a failure to load.
    const bool import = text.starts_with("ReferenceError: could not load module");
    throw state.failure(import ? "加载" : "编译", text);
  }
  auto* module = static_cast<JSModuleDef*>(JS_VALUE_GET_PTR(compiled));
  JSValue result = JS_EvalFunction(context, compiled);  // takes the compiled module
  if (JS_IsException(result)) throw state.takeFailure("加载");
  JS_FreeValue(context, result);

  ScopedValue names(context, JS_GetModuleNamespace(context, module));
  if (names.isException()) throw state.takeFailure("加载");
  JSValue exported = JS_GetPropertyStr(context, names.get(), "default");
  if (JS_IsException(exported)) throw state.takeFailure("加载");
  if (!JS_IsObject(exported)) {
    JS_FreeValue(context, exported);
    throw CoreError(kInvalidPackage,
                    "插件 " + id + " 的 main.js 必须用 export default 导出一个对象");
  }
  state.exports = exported;

  for (std::size_t i = 0; i < kScriptCallbackCount; ++i) {
    JSValue value = JS_GetPropertyStr(context, state.exports, kScriptCallbackNames[i]);
    if (JS_IsException(value)) throw state.takeFailure("读取导出的函数");
    if (JS_IsUndefined(value)) continue;
    if (!JS_IsFunction(context, value)) {
      JS_FreeValue(context, value);
      throw CoreError(kInvalidPackage,
                      "插件 " + id + " 导出的 " + kScriptCallbackNames[i] + " 必须是函数");
    }
    state.callbacks[i] = value;
  }

  JSValue tables = JS_GetPropertyStr(context, state.exports, "tables");
  if (JS_IsException(tables)) throw state.takeFailure("读取导出的 tables");
  if (!JS_IsUndefined(tables) && !JS_IsObject(tables)) {
    JS_FreeValue(context, tables);
    throw CoreError(kInvalidPackage, "插件 " + id + " 导出的 tables 必须是对象");
  }
  state.tables = tables;
}

// Calls an export by the call protocol: the outermost call starts the clock and, once the
// export has returned, delivers the device events raised meanwhile. Returns the owned result.
JSValue invoke(ScriptEngineState& state, std::string_view stage, JSValueConst function, int argc,
               JSValueConst* argv) {
  JSContext* context = state.context;
  const bool outermost = state.depth == 0;
  if (outermost) state.startCall(stage);
  ++state.depth;
  JSValue result = JS_Call(context, function, state.exports, argc, argv);
  if (JS_IsException(result)) {
    CoreError error = state.takeFailure(stage);
    --state.depth;
    if (outermost) {
      state.pendingDevices.clear();
      state.endCall();
    }
    throw error;
  }
  if (outermost) {
    const JSValue& onDevice = state.callback(ScriptCallback::onDevice);
    while (!state.pendingDevices.empty()) {
      const ScriptDeviceEvent event = std::move(state.pendingDevices.front());
      state.pendingDevices.pop_front();
      JSValue id = JS_NewStringLen(context, event.device.data(), event.device.size());
      JSValue name = JS_NewStringLen(context, event.event.data(), event.event.size());
      JSValue delivered = JS_EXCEPTION;
      if (!JS_IsException(id) && !JS_IsException(name)) {
        JSValueConst args[] = {state.ctxObject, id, name};
        delivered = JS_Call(context, onDevice, state.exports, 3, args);
      }
      JS_FreeValue(context, id);
      JS_FreeValue(context, name);
      if (JS_IsException(delivered)) {
        CoreError error = state.takeFailure("onDevice");
        JS_FreeValue(context, result);
        --state.depth;
        state.pendingDevices.clear();
        state.endCall();
        throw error;
      }
      JS_FreeValue(context, delivered);
    }
    state.endCall();
  }
  --state.depth;
  return result;
}

// For callbacks whose result is ignored.
void invokeAndDrop(ScriptEngineState& state, ScriptCallback which, int argc, JSValueConst* argv) {
  const JSValue& function = state.callback(which);
  if (JS_IsUndefined(function)) return;
  JS_FreeValue(state.context, invoke(state, kScriptCallbackNames[static_cast<std::size_t>(which)],
                                     function, argc, argv));
}

JSValueConst busText(const ScriptEngineState& state, ScriptBus bus) {
  return bus == ScriptBus::cpu ? state.cpuText : state.ppuText;
}

// An integral number in [0, limit]; -0 counts as 0.
bool integralInRange(JSContext* context, JSValueConst value, double limit, double& out) {
  if (JS_VALUE_GET_TAG(value) == JS_TAG_INT) {
    out = JS_VALUE_GET_INT(value);
  } else if (JS_TAG_IS_FLOAT64(JS_VALUE_GET_TAG(value))) {
    out = JS_VALUE_GET_FLOAT64(value);
  } else {
    return false;
  }
  (void)context;
  return std::isfinite(out) && std::trunc(out) == out && out >= 0 && out <= limit;
}

}  // namespace

ScriptContext::ScriptContext(std::unique_ptr<ScriptEngineState> state) : state_(std::move(state)) {}

ScriptContext::~ScriptContext() = default;

std::unique_ptr<ScriptContext> ScriptContext::create(std::string pluginId,
                                                     std::string_view moduleText,
                                                     ScriptHostDescription description,
                                                     ScriptBindings& bindings,
                                                     ScriptLimits limits) {
  auto state = std::make_unique<ScriptEngineState>(std::move(pluginId), std::move(description),
                                                   bindings, limits);
  // Building the runtime and ctx runs only the host's code over the checked manifest: under the
  // script's 50 ms a thread starved by a busy machine refused sound packages. The bound is
  // kept for a fault of the host; main.js gets the script's limit from its first token on.
  state->startClock(std::max<std::uint64_t>(limits.timeMilliseconds, kCreationMilliseconds));

  state->runtime = JS_NewRuntime();
  if (!state->runtime) throw CoreError(kLimitExceeded, "无法创建脚本运行时：内存不足");
  JS_SetMemoryLimit(state->runtime, static_cast<std::size_t>(limits.memoryBytes));
  JS_SetMaxStackSize(state->runtime, static_cast<std::size_t>(limits.stackBytes));
  JS_SetInterruptHandler(state->runtime, interruptHandler, state.get());
  // No module loader: main.js stands alone and any import fails.

  state->context = JS_NewContextRaw(state->runtime);
  if (!state->context) throw CoreError(kLimitExceeded, "无法创建脚本上下文：内存不足");
  JSContext* context = state->context;
  JS_SetContextOpaque(context, state.get());

  // No Date, no timers, no console: the script stays deterministic.
  JS_AddIntrinsicBaseObjects(context);
  JS_AddIntrinsicEval(context);
  // This engine's intrinsic builders report no failure: look for what they should have made.
  if (!hasGlobalFunction(context, "Object") || !hasGlobalFunction(context, "eval")) {
    throw CoreError(kLimitExceeded, "无法初始化脚本的内置对象：内存不足");
  }
  JS_AddIntrinsicRegExpCompiler(context);
  JS_AddIntrinsicRegExp(context);
  JS_AddIntrinsicJSON(context);
  JS_AddIntrinsicProxy(context);
  JS_AddIntrinsicMapSet(context);
  JS_AddIntrinsicTypedArrays(context);
  JS_AddIntrinsicPromise(context);
  JS_AddIntrinsicBigInt(context);

  {
    ScopedValue global(context, JS_GetGlobalObject(context));
    ScopedValue math(context, JS_GetPropertyStr(context, global.get(), "Math"));
    if (JS_IsObject(math.get())) {
      JSAtom random = JS_NewAtom(context, "random");
      if (JS_DeleteProperty(context, math.get(), random, 0) < 0) {
        JS_FreeValue(context, JS_GetException(context));
      }
      JS_FreeAtom(context, random);
    }
  }

  state->cpuText = JS_NewString(context, "cpu");
  state->ppuText = JS_NewString(context, "ppu");
  state->powerText = JS_NewString(context, "power");
  state->softText = JS_NewString(context, "soft");
  for (JSValue text : {state->cpuText, state->ppuText, state->powerText, state->softText}) {
    if (JS_IsException(text)) throw state->takeFailure("初始化 ctx");
  }

  buildHostObject(*state);
  evaluateModule(*state, moduleText);
  return std::unique_ptr<ScriptContext>(new ScriptContext(std::move(state)));
}

void ScriptContext::reset(bool hard) {
  auto& s = *state_;
  JSValueConst args[] = {s.ctxObject, hard ? s.powerText : s.softText};
  invokeAndDrop(s, ScriptCallback::reset, 2, args);
}

std::optional<std::uint8_t> ScriptContext::read(ScriptBus bus, std::uint16_t address) {
  auto& s = *state_;
  const JSValue& function = s.callback(ScriptCallback::read);
  if (JS_IsUndefined(function)) return std::nullopt;
  JSValueConst args[] = {s.ctxObject, busText(s, bus), JS_NewInt32(s.context, address)};
  JSValue result = invoke(s, "read", function, 3, args);
  if (JS_IsUndefined(result)) return std::nullopt;
  double byte = 0;
  const bool ok = integralInRange(s.context, result, 255, byte);
  JS_FreeValue(s.context, result);
  if (!ok) {
    throw CoreError(kScriptError,
                    "插件 " + s.pluginId + " 的 read 必须返回 0 到 255 的整数或 undefined");
  }
  return static_cast<std::uint8_t>(byte);
}

void ScriptContext::write(ScriptBus bus, std::uint16_t address, std::uint8_t value) {
  auto& s = *state_;
  JSValueConst args[] = {s.ctxObject, busText(s, bus), JS_NewInt32(s.context, address),
                         JS_NewInt32(s.context, value)};
  invokeAndDrop(s, ScriptCallback::write, 4, args);
}

namespace {

// Builds an event argument first; the engine failing to build it is a failure of its own.
void invokeWithBuiltArgument(ScriptEngineState& s, ScriptCallback which, JSValue built) {
  if (JS_IsException(built)) throw s.takeFailure("构造输入事件");
  ScopedValue argument(s.context, built);
  JSValueConst args[] = {s.ctxObject, argument.get()};
  invokeAndDrop(s, which, 2, args);
}

// Sets a property on a freshly built event object; false when the engine is out of memory.
bool putProperty(JSContext* context, JSValueConst object, const char* name, JSValue value) {
  return !JS_IsException(value) && JS_SetPropertyStr(context, object, name, value) >= 0;
}

const char* mouseKindName(contracts::hardware::MouseInput::Kind kind) {
  switch (kind) {
    case contracts::hardware::MouseInput::kMove:
      return "move";
    case contracts::hardware::MouseInput::kDown:
      return "down";
    case contracts::hardware::MouseInput::kUp:
      return "up";
    case contracts::hardware::MouseInput::kWheel:
      return "wheel";
    case contracts::hardware::MouseInput::kLeave:
      return "leave";
  }
  return "move";
}

}  // namespace

void ScriptContext::onKey(const contracts::hardware::KeyInput& key) {
  auto& s = *state_;
  if (JS_IsUndefined(s.callback(ScriptCallback::onKey))) return;
  JSContext* c = s.context;
  JSValue event = JS_NewObject(c);
  if (!JS_IsException(event) &&
      !(putProperty(c, event, "code", JS_NewStringLen(c, key.code.data(), key.code.size())) &&
        putProperty(c, event, "down", JS_NewBool(c, key.down)))) {
    JS_FreeValue(c, event);
    event = JS_EXCEPTION;
  }
  invokeWithBuiltArgument(s, ScriptCallback::onKey, event);
}

void ScriptContext::onMouse(const contracts::hardware::MouseInput& mouse) {
  auto& s = *state_;
  if (JS_IsUndefined(s.callback(ScriptCallback::onMouse))) return;
  JSContext* c = s.context;
  JSValue event = JS_NewObject(c);
  if (!JS_IsException(event) &&
      !(putProperty(c, event, "kind", JS_NewString(c, mouseKindName(mouse.kind))) &&
        putProperty(c, event, "x", JS_NewFloat64(c, mouse.x)) &&
        putProperty(c, event, "y", JS_NewFloat64(c, mouse.y)) &&
        putProperty(c, event, "dx", JS_NewFloat64(c, mouse.dx)) &&
        putProperty(c, event, "dy", JS_NewFloat64(c, mouse.dy)) &&
        putProperty(c, event, "buttons", numberValue(c, mouse.buttons)) &&
        putProperty(c, event, "wheel", JS_NewFloat64(c, mouse.wheel)))) {
    JS_FreeValue(c, event);
    event = JS_EXCEPTION;
  }
  invokeWithBuiltArgument(s, ScriptCallback::onMouse, event);
}

void ScriptContext::onTapeEdge(int level, std::uint32_t samples) {
  auto& s = *state_;
  JSValueConst args[] = {s.ctxObject, JS_NewInt32(s.context, level ? 1 : 0),
                         numberValue(s.context, samples)};
  invokeAndDrop(s, ScriptCallback::onTapeEdge, 3, args);
}

void ScriptContext::onTimer(std::string_view name) {
  auto& s = *state_;
  if (JS_IsUndefined(s.callback(ScriptCallback::onTimer))) return;
  invokeWithBuiltArgument(s, ScriptCallback::onTimer,
                          JS_NewStringLen(s.context, name.data(), name.size()));
}

void ScriptContext::onCircuit(std::string_view id) {
  auto& s = *state_;
  if (JS_IsUndefined(s.callback(ScriptCallback::onCircuit))) return;
  invokeWithBuiltArgument(s, ScriptCallback::onCircuit,
                          JS_NewStringLen(s.context, id.data(), id.size()));
}

void ScriptContext::onDevice(std::string_view id, std::string_view event) {
  auto& s = *state_;
  if (JS_IsUndefined(s.callback(ScriptCallback::onDevice))) return;
  if (s.depth > 0) {
    // Never re-enter the script for a device event: it waits for the outermost call.
    s.pendingDevices.push_back({std::string(id), std::string(event)});
    return;
  }
  JSContext* c = s.context;
  ScopedValue device(c, JS_NewStringLen(c, id.data(), id.size()));
  ScopedValue name(c, JS_NewStringLen(c, event.data(), event.size()));
  if (device.isException() || name.isException()) throw s.takeFailure("onDevice");
  JSValueConst args[] = {s.ctxObject, device.get(), name.get()};
  invokeAndDrop(s, ScriptCallback::onDevice, 3, args);
}

void ScriptContext::onA12() {
  auto& s = *state_;
  JSValueConst args[] = {s.ctxObject};
  invokeAndDrop(s, ScriptCallback::onA12, 1, args);
}

std::uint32_t ScriptContext::table(std::string_view name, std::span<const std::uint32_t> values) {
  auto& s = *state_;
  JSContext* c = s.context;
  const std::string key(name);
  const std::string stage = "tables." + key;
  if (!JS_IsObject(s.tables)) {
    throw CoreError(kScriptError, "插件 " + s.pluginId + " 没有导出 " + stage);
  }
  const bool outermost = s.depth == 0;
  if (outermost) s.startCall(stage);
  // Charges the outermost lookup to the frame however it leaves.
  struct Charge {
    ScriptEngineState& state;
    bool outermost;
    ~Charge() {
      if (outermost) state.endCall();
    }
  } charge{s, outermost};
  ScopedValue function(c, JS_GetPropertyStr(c, s.tables, key.c_str()));
  if (function.isException()) throw s.takeFailure(stage);
  if (!JS_IsFunction(c, function.get())) {
    throw CoreError(kScriptError, "插件 " + s.pluginId + " 没有导出 " + stage);
  }
  std::vector<JSValue> args;
  args.reserve(values.size() + 1);
  args.push_back(JS_DupValue(c, s.ctxObject));
  for (std::uint32_t value : values) args.push_back(numberValue(c, value));
  JSValue result = JS_Call(c, function.get(), s.tables, static_cast<int>(args.size()), args.data());
  for (JSValue& arg : args) JS_FreeValue(c, arg);
  if (JS_IsException(result)) throw s.takeFailure(stage);
  double number = 0;
  const bool ok = integralInRange(c, result, 4294967295.0, number);
  JS_FreeValue(c, result);
  if (!ok) {
    throw CoreError(kScriptError,
                    "插件 " + s.pluginId + " 的 " + stage + " 必须返回 0 到 4294967295 的整数");
  }
  return static_cast<std::uint32_t>(number);
}

void ScriptContext::startFrame() {
  state_->frameBudgetLeft = static_cast<std::int64_t>(state_->limits.timeMilliseconds) * 1000000;
}

bool ScriptContext::hasReset() const {
  return !JS_IsUndefined(state_->callback(ScriptCallback::reset));
}
bool ScriptContext::hasRead() const {
  return !JS_IsUndefined(state_->callback(ScriptCallback::read));
}
bool ScriptContext::hasWrite() const {
  return !JS_IsUndefined(state_->callback(ScriptCallback::write));
}
bool ScriptContext::hasKey() const {
  return !JS_IsUndefined(state_->callback(ScriptCallback::onKey));
}
bool ScriptContext::hasMouse() const {
  return !JS_IsUndefined(state_->callback(ScriptCallback::onMouse));
}
bool ScriptContext::hasTapeEdge() const {
  return !JS_IsUndefined(state_->callback(ScriptCallback::onTapeEdge));
}
bool ScriptContext::hasTimer() const {
  return !JS_IsUndefined(state_->callback(ScriptCallback::onTimer));
}
bool ScriptContext::hasCircuit() const {
  return !JS_IsUndefined(state_->callback(ScriptCallback::onCircuit));
}
bool ScriptContext::hasDevice() const {
  return !JS_IsUndefined(state_->callback(ScriptCallback::onDevice));
}
bool ScriptContext::hasA12() const {
  return !JS_IsUndefined(state_->callback(ScriptCallback::onA12));
}

bool ScriptContext::hasTable(std::string_view name) const {
  auto& s = *state_;
  if (!JS_IsObject(s.tables)) return false;
  JSContext* c = s.context;
  if (s.depth == 0) JS_UpdateStackTop(s.runtime);
  const std::string key(name);
  JSValue value = JS_GetPropertyStr(c, s.tables, key.c_str());
  if (JS_IsException(value)) {
    JS_FreeValue(c, JS_GetException(c));
    return false;
  }
  const bool function = JS_IsFunction(c, value);
  JS_FreeValue(c, value);
  return function;
}

}  // namespace velbra::infra::mappers
