// The host object ctx: built once per context, every function a thin converter in front of
// one ScriptBindings operation.

#include <cmath>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "infra/mappers/script/script_engine_state.hpp"

namespace velbra::infra::mappers {

namespace {

using contracts::mappers::ScriptArgumentError;

// Refusals raised by the argument checks; the guard turns them into script errors.
struct RangeRefusal {
  std::string message;
};
struct TypeRefusal {
  std::string message;
};

ScriptEngineState& stateOf(JSContext* context) {
  return *static_cast<ScriptEngineState*>(JS_GetContextOpaque(context));
}

// Throws an error of the given kind carrying the whole message (the engine's own formatter
// cuts messages at 256 bytes, which can split a UTF-8 sequence).
template <typename Thrower>
JSValue throwWithMessage(JSContext* context, Thrower thrower, const std::string& message,
                         bool uncatchable) {
  thrower(context, "%s", "");
  JSValue error = JS_GetException(context);
  JS_DefinePropertyValueStr(context, error, "message",
                            JS_NewStringLen(context, message.data(), message.size()),
                            JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE);
  if (uncatchable) JS_SetUncatchableError(context, error, 1);
  return JS_Throw(context, error);
}

JSValue throwInternal(JSContext* context, const char* prefix, const char* detail) {
  try {
    std::string message = prefix;
    if (detail) message += detail;
    return throwWithMessage(context, JS_ThrowInternalError, message, true);
  } catch (...) {
    JSValue thrown = JS_ThrowInternalError(context, "%s", prefix);
    JSValue error = JS_GetException(context);
    JS_SetUncatchableError(context, error, 1);
    JS_FreeValue(context, thrown);
    return JS_Throw(context, error);
  }
}

// Runs a host function's body; no C++ exception crosses into the engine.
template <typename Body>
JSValue guarded(JSContext* context, Body&& body) noexcept {
  try {
    try {
      return body();
    } catch (const RangeRefusal& refusal) {
      return throwWithMessage(context, JS_ThrowRangeError, refusal.message, false);
    } catch (const TypeRefusal& refusal) {
      return throwWithMessage(context, JS_ThrowTypeError, refusal.message, false);
    } catch (const ScriptArgumentError& error) {
      return throwWithMessage(context, JS_ThrowRangeError, error.what(), false);
    }
  } catch (const std::exception& error) {
    return throwInternal(context, "宿主内部错误：", error.what());
  } catch (...) {
    return throwInternal(context, "宿主内部错误", nullptr);
  }
}

JSValueConst argument(int argc, JSValueConst* argv, int index) {
  return index < argc ? argv[index] : JS_UNDEFINED;
}

// --- conversions -----------------------------------------------------------------------

std::int64_t integerArgument(JSValueConst value, const char* name) {
  const int tag = JS_VALUE_GET_TAG(value);
  if (tag == JS_TAG_INT) return JS_VALUE_GET_INT(value);
  if (!JS_TAG_IS_FLOAT64(tag)) throw RangeRefusal{std::string("参数 ") + name + " 必须是数字"};
  const double number = JS_VALUE_GET_FLOAT64(value);
  if (!std::isfinite(number) || std::trunc(number) != number ||
      std::fabs(number) > 9007199254740991.0) {
    throw RangeRefusal{std::string("参数 ") + name + " 必须是整数"};
  }
  return static_cast<std::int64_t>(number);
}

std::string rangeMessage(const char* name, std::int64_t low, std::int64_t high) {
  return std::string("参数 ") + name + " 必须在 " + std::to_string(low) + " 到 " +
         std::to_string(high) + " 之间";
}

void checkRange(std::int64_t value, const char* name, std::int64_t low, std::int64_t high) {
  if (value < low || value > high) throw RangeRefusal{rangeMessage(name, low, high)};
}

std::int64_t rangedArgument(JSValueConst value, const char* name, std::int64_t low,
                            std::int64_t high) {
  const std::int64_t number = integerArgument(value, name);
  checkRange(number, name, low, high);
  return number;
}

bool booleanArgument(JSValueConst value, const char* name) {
  if (JS_VALUE_GET_TAG(value) != JS_TAG_BOOL) {
    throw RangeRefusal{std::string("参数 ") + name + " 必须是布尔值"};
  }
  return JS_VALUE_GET_BOOL(value) != 0;
}

// A string argument as UTF-8, valid while this object lives. Only strings are taken.
class Text {
 public:
  Text(JSContext* context, JSValueConst value) : context_(context) {
    if (JS_IsString(value)) {
      chars_ = JS_ToCStringLen(context, &length_, value);
      // Out of memory: reported as the argument's type message by the caller.
      if (!chars_) JS_FreeValue(context, JS_GetException(context));
    }
  }
  ~Text() {
    if (chars_) JS_FreeCString(context_, chars_);
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  explicit operator bool() const { return chars_ != nullptr; }
  std::string_view view() const { return {chars_, length_}; }

 private:
  JSContext* context_;
  const char* chars_ = nullptr;
  std::size_t length_ = 0;
};

// Text arguments of most functions: a wrong type is a RangeError naming the parameter.
std::string_view requireText(const Text& text, const char* name) {
  if (!text) throw RangeRefusal{std::string("参数 ") + name + " 必须是字符串"};
  return text.view();
}

JSValue numberResult(JSContext* context, std::int64_t value) {
  return JS_NewInt64(context, value);
}

JSValue unsignedResult(JSContext* context, std::uint64_t value) {
  if (value <= static_cast<std::uint64_t>(INT64_MAX)) {
    return JS_NewInt64(context, static_cast<std::int64_t>(value));
  }
  return JS_NewFloat64(context, static_cast<double>(value));
}

// --- lookups on ctx ----------------------------------------------------------------------

// ctx.window, ctx.storage, ctx.circuit: an id into one of the object lists.
JSValue lookUp(JSContext* context, JSValueConst id, const char* kind,
               const std::vector<std::string>& names, const std::vector<JSValue>& objects) {
  Text text(context, id);
  if (!text) throw TypeRefusal{std::string(kind) + " 的标识必须是字符串"};
  const std::string_view wanted = text.view();
  for (std::size_t i = 0; i < names.size() && i < objects.size(); ++i) {
    if (names[i] == wanted) return JS_DupValue(context, objects[i]);
  }
  throw RangeRefusal{std::string(kind) + "不存在：" + std::string(wanted)};
}

JSValue ctxWindow(JSContext* context, JSValueConst, int argc, JSValueConst* argv) {
  return guarded(context, [&] {
    auto& s = stateOf(context);
    return lookUp(context, argument(argc, argv, 0), "窗口", s.description.windowNames, s.windows);
  });
}

JSValue ctxStorage(JSContext* context, JSValueConst, int argc, JSValueConst* argv) {
  return guarded(context, [&] {
    auto& s = stateOf(context);
    return lookUp(context, argument(argc, argv, 0), "存储区", s.description.storageNames,
                  s.storages);
  });
}

JSValue ctxCircuit(JSContext* context, JSValueConst, int argc, JSValueConst* argv) {
  return guarded(context, [&] {
    auto& s = stateOf(context);
    return lookUp(context, argument(argc, argv, 0), "电路", s.description.circuitIds, s.circuits);
  });
}

JSValue ctxDevice(JSContext* context, JSValueConst, int argc, JSValueConst* argv) {
  return guarded(context, [&] {
    auto& s = stateOf(context);
    Text text(context, argument(argc, argv, 0));
    if (!text) throw TypeRefusal{"功能模块的名称必须是字符串"};
    const std::string_view name = text.view();
    // A declared device called "tape" hides the tape deck.
    for (std::size_t i = 0; i < s.description.deviceIds.size() && i < s.devices.size(); ++i) {
      if (s.description.deviceIds[i] == name) return JS_DupValue(context, s.devices[i]);
    }
    if (name == "tape") {
      if (!s.description.hasTape) throw RangeRefusal{"当前主机没有磁带机"};
      return JS_DupValue(context, s.tape);
    }
    throw RangeRefusal{"没有这种功能模块：" + std::string(name)};
  });
}

JSValue ctxPad(JSContext* context, JSValueConst, int argc, JSValueConst* argv) {
  return guarded(context, [&] {
    auto& s = stateOf(context);
    const std::int64_t port = integerArgument(argument(argc, argv, 0), "port");
    if (port < 0 || port >= static_cast<std::int64_t>(s.pads.size())) {
      throw RangeRefusal{"手柄口不存在：" + std::to_string(port)};
    }
    return JS_DupValue(context, s.pads[static_cast<std::size_t>(port)]);
  });
}

JSValue settingsGet(JSContext* context, JSValueConst, int argc, JSValueConst* argv) {
  return guarded(context, [&] {
    auto& s = stateOf(context);
    Text text(context, argument(argc, argv, 0));
    if (!text) throw TypeRefusal{"设置项的键必须是字符串"};
    for (const auto& setting : s.description.settings) {
      if (setting.key == text.view()) {
        return JS_GetPropertyStr(context, s.settingsValues, setting.key.c_str());
      }
    }
    throw RangeRefusal{"设置项不存在：" + std::string(text.view())};
  });
}

JSValue nametableSet(JSContext* context, JSValueConst, int argc, JSValueConst* argv) {
  return guarded(context, [&] {
    Text mode(context, argument(argc, argv, 0));
    if (!mode) throw TypeRefusal{"名称表连法必须是字符串"};
    stateOf(context).bindings.setMirroring(mode.view());
    return JS_UNDEFINED;
  });
}

JSValue logWarn(JSContext* context, JSValueConst, int argc, JSValueConst* argv) {
  return guarded(context, [&] {
    Text message(context, argument(argc, argv, 0));
    if (!message) throw TypeRefusal{"日志内容必须是字符串"};
    stateOf(context).bindings.warn(message.view());
    return JS_UNDEFINED;
  });
}

JSValue keysIsDown(JSContext* context, JSValueConst, int argc, JSValueConst* argv) {
  return guarded(context, [&] {
    Text code(context, argument(argc, argv, 0));
    if (!code) throw TypeRefusal{"键位必须是字符串"};
    return JS_NewBool(context, stateOf(context).bindings.isDown(code.view()));
  });
}

// --- the functions with a bound index ----------------------------------------------------

enum HostFunction : int {
  kNametableMap,
  kIrqAssert,
  kIrqRelease,
  kBusConflictSet,
  kPeek,
  kRandom,
  kCycle,
  kTimerAfter,
  kTimerCancel,
  kA12CountLines,
  kStateGet,
  kStateSet,
  kWindowSetBank,
  kWindowSetOffset,
  kWindowUnmap,
  kWindowSelect,
  kWindowSetAccess,
  kWindowBankCount,
  kStorageRead,
  kStorageWrite,
  kPadSet,
  kPadRelease,
  kCircuitWrite,
  kCircuitGet,
  kCircuitBank,
  kDeviceRead,
  kDevicePeek,
  kDeviceWrite,
  kDeviceGet,
  kDeviceReset,
  kTapeLevel,
  kTapeSetComparator,
};

constexpr std::int64_t kMaxTimerCycles = std::int64_t{1} << 40;

JSValue callHost(JSContext* context, int id, std::size_t index, int argc, JSValueConst* argv) {
  auto& s = stateOf(context);
  auto& b = s.bindings;
  auto a = [&](int i) { return argument(argc, argv, i); };
  switch (id) {
    case kNametableMap: {
      const auto slot = rangedArgument(a(0), "slot", 0, 3);
      Text source(context, a(1));
      const std::string_view sourceText = requireText(source, "source");
      const std::int64_t bank = argc < 3 ? 0 : integerArgument(a(2), "bank");
      b.mapNametable(static_cast<int>(slot), sourceText, bank);
      return JS_UNDEFINED;
    }
    case kIrqAssert:
      b.assertIrq();
      return JS_UNDEFINED;
    case kIrqRelease:
      b.releaseIrq();
      return JS_UNDEFINED;
    case kBusConflictSet:
      b.setBusConflict(booleanArgument(a(0), "enabled"));
      return JS_UNDEFINED;
    case kPeek: {
      const auto address = rangedArgument(a(0), "address", 0, 65535);
      const auto byte = b.peek(static_cast<std::uint16_t>(address));
      return byte ? JS_NewInt32(context, *byte) : JS_UNDEFINED;
    }
    case kRandom: {
      const auto max = rangedArgument(a(0), "max", 1, 2147483648LL);
      return unsignedResult(context, b.random(static_cast<std::uint64_t>(max)));
    }
    case kCycle:
      return unsignedResult(context, b.cycle());
    case kTimerAfter: {
      Text name(context, a(0));
      const std::string_view nameText = requireText(name, "name");
      const auto cycles = rangedArgument(a(1), "cycles", 0, kMaxTimerCycles);
      b.after(nameText, static_cast<std::uint64_t>(cycles));
      return JS_UNDEFINED;
    }
    case kTimerCancel: {
      Text name(context, a(0));
      b.cancel(requireText(name, "name"));
      return JS_UNDEFINED;
    }
    case kA12CountLines: {
      // State items by name, then the three cycle counts.
      auto item = [&](int i, const char* what) {
        Text name(context, a(i));
        const std::string_view text = requireText(name, what);
        const auto& names = s.description.stateNames;
        for (std::size_t k = 0; k < names.size(); ++k) {
          if (names[k] == text) return k;
        }
        throw RangeRefusal{"没有这一项状态：" + std::string(text)};
      };
      contracts::mappers::ScriptBindings::LineCounter counter;
      counter.line = item(0, "line");
      counter.inFrame = item(1, "inFrame");
      counter.stamp = item(2, "stamp");
      counter.compare = item(3, "compare");
      counter.last = static_cast<std::uint32_t>(rangedArgument(a(4), "last", 0, 65535));
      counter.within = static_cast<std::uint32_t>(rangedArgument(a(5), "within", 0, 65535));
      counter.delay = static_cast<std::uint32_t>(rangedArgument(a(6), "delay", 0, 65535));
      b.countLines(counter);
      return JS_UNDEFINED;
    }
    case kStateGet:
      return unsignedResult(context, b.getState(index));
    case kStateSet: {
      const auto value = integerArgument(a(0), "value");
      b.setState(index, static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
      return JS_UNDEFINED;
    }
    case kWindowSetBank:
      b.setBank(index, integerArgument(a(0), "bank"));
      return JS_UNDEFINED;
    case kWindowSetOffset:
      b.setOffset(index, integerArgument(a(0), "bytes"));
      return JS_UNDEFINED;
    case kWindowUnmap:
      b.unmap(index);
      return JS_UNDEFINED;
    case kWindowSelect: {
      Text storage(context, a(0));
      const std::string_view storageName = requireText(storage, "storage");
      const auto& names = s.description.storageNames;
      std::size_t found = names.size();
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == storageName) {
          found = i;
          break;
        }
      }
      if (found == names.size()) throw RangeRefusal{"存储区不存在：" + std::string(storageName)};
      const std::int64_t bank = argc < 2 ? 0 : integerArgument(a(1), "bank");
      b.select(index, found, bank);
      return JS_UNDEFINED;
    }
    case kWindowSetAccess: {
      Text access(context, a(0));
      if (!access || (access.view() != "r" && access.view() != "rw")) {
        throw RangeRefusal{"参数 access 必须是 'r' 或 'rw'"};
      }
      b.setAccess(index, access.view() == "rw");
      return JS_UNDEFINED;
    }
    case kWindowBankCount:
      return numberResult(context, b.bankCount(index));
    case kStorageRead: {
      const auto offset = integerArgument(a(0), "offset");
      return JS_NewInt32(context, b.readStorage(index, offset));
    }
    case kStorageWrite: {
      // The value is checked before the offset.
      const auto value = rangedArgument(a(1), "value", 0, 255);
      const auto offset = integerArgument(a(0), "offset");
      return JS_NewBool(context, b.writeStorage(index, offset, static_cast<std::uint8_t>(value)));
    }
    case kPadSet: {
      Text button(context, a(0));
      const std::string_view buttonName = requireText(button, "button");
      const bool down = booleanArgument(a(1), "down");
      b.setPadButton(index, buttonName, down);
      return JS_UNDEFINED;
    }
    case kPadRelease:
      b.releasePad(index);
      return JS_UNDEFINED;
    case kCircuitWrite: {
      const auto address = integerArgument(a(0), "address");
      const auto value = integerArgument(a(1), "value");
      checkRange(address, "address", 0, 65535);
      checkRange(value, "value", 0, 255);
      b.circuitWrite(index, static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(value));
      return JS_UNDEFINED;
    }
    case kCircuitGet: {
      Text name(context, a(0));
      return numberResult(context, b.circuitGet(index, requireText(name, "name")));
    }
    case kCircuitBank: {
      Text space(context, a(0));
      if (!space || (space.view() != "program" && space.view() != "character")) {
        throw RangeRefusal{"参数 space 必须是 'program' 或 'character'"};
      }
      const auto address = rangedArgument(a(1), "address", 0, 65535);
      return numberResult(context, b.circuitBank(index, space.view() == "character",
                                                 static_cast<std::uint16_t>(address)));
    }
    case kDeviceRead:
    case kDevicePeek: {
      Text name(context, a(0));
      const std::string_view registerName = requireText(name, "register");
      return JS_NewInt32(context, b.deviceRead(index, registerName, id == kDeviceRead));
    }
    case kDeviceWrite: {
      Text name(context, a(0));
      const std::string_view registerName = requireText(name, "register");
      const auto value = rangedArgument(a(1), "value", 0, 255);
      b.deviceWrite(index, registerName, static_cast<std::uint8_t>(value));
      return JS_UNDEFINED;
    }
    case kDeviceGet: {
      Text name(context, a(0));
      return unsignedResult(context, b.deviceGet(index, requireText(name, "name")));
    }
    case kDeviceReset:
      b.deviceReset(index);
      return JS_UNDEFINED;
    case kTapeLevel:
      return JS_NewInt32(context, b.tapeLevel() ? 1 : 0);
    case kTapeSetComparator: {
      const auto low = integerArgument(a(0), "low");
      const auto high = integerArgument(a(1), "high");
      if (low < -32768 || high > 32767 || low >= high) {
        throw RangeRefusal{"参数 low 和 high 必须在 -32768 到 32767 之间，且 low 小于 high"};
      }
      const bool invert = booleanArgument(a(2), "invert");
      b.setTapeComparator(static_cast<std::int16_t>(low), static_cast<std::int16_t>(high), invert);
      return JS_UNDEFINED;
    }
    default:
      break;
  }
  throw std::logic_error("未知的宿主函数");
}

// The functions the rest take, out of line: their conversions and messages need a large frame.
[[gnu::noinline]] JSValue dispatchOther(JSContext* context, int argc, JSValueConst* argv, int id,
                                        std::size_t index) {
  return guarded(context, [&] { return callHost(context, id, index, argc, argv); });
}

// A script's busiest calls (its state items, its banks, the cycle count) in a small frame of
// their own; each answers as callHost would.
JSValue dispatch(JSContext* context, JSValueConst, int argc, JSValueConst* argv, int id,
                 JSValue* data) {
  const auto index = static_cast<std::size_t>(JS_VALUE_GET_INT(data[0]));
  switch (id) {
    case kStateGet:
      return guarded(context, [&] {
        return unsignedResult(context, stateOf(context).bindings.getState(index));
      });
    case kStateSet: {
      const JSValueConst value = argument(argc, argv, 0);
      if (JS_VALUE_GET_TAG(value) != JS_TAG_INT) break;
      return guarded(context, [&] {
        stateOf(context).bindings.setState(index,
                                           static_cast<std::uint32_t>(JS_VALUE_GET_INT(value)));
        return JS_UNDEFINED;
      });
    }
    case kWindowSetBank: {
      const JSValueConst bank = argument(argc, argv, 0);
      if (JS_VALUE_GET_TAG(bank) != JS_TAG_INT) break;
      return guarded(context, [&] {
        stateOf(context).bindings.setBank(index, JS_VALUE_GET_INT(bank));
        return JS_UNDEFINED;
      });
    }
    case kCycle:
      return guarded(context,
                     [&] { return unsignedResult(context, stateOf(context).bindings.cycle()); });
    default:
      break;
  }
  return dispatchOther(context, argc, argv, id, index);
}

// --- building ----------------------------------------------------------------------------

class HostBuilder {
 public:
  explicit HostBuilder(ScriptEngineState& state) : s_(state), c_(state.context) {}

  JSValue checked(JSValue value) {
    if (JS_IsException(value)) throw s_.takeFailure("初始化 ctx");
    return value;
  }
  void check(int result) {
    if (result < 0) throw s_.takeFailure("初始化 ctx");
  }
  // Adds an owned value as an ordinary property.
  void put(JSValueConst object, const char* name, JSValue value) {
    checked(value);
    check(JS_DefinePropertyValueStr(c_, object, name, value, JS_PROP_C_W_E));
  }
  JSValue plain(JSCFunction* function, const char* name, int length) {
    return JS_NewCFunction2(c_, function, name, length, JS_CFUNC_generic, 0);
  }
  JSValue bound(HostFunction id, const char* name, int length, std::size_t index) {
    JSValue data = JS_NewInt32(c_, static_cast<std::int32_t>(index));
    return JS_NewCFunctionData2(c_, dispatch, name, length, id, 1, &data);
  }
  // A plain sub-object of ctx holding bound functions.
  void group(const char* name,
             std::initializer_list<std::tuple<const char*, HostFunction, int>> items) {
    JSValue object = checked(JS_NewObject(c_));
    check(JS_DefinePropertyValueStr(c_, s_.ctxObject, name, object, JS_PROP_C_W_E));
    for (const auto& [member, id, length] : items)
      put(object, member, bound(id, member, length, 0));
  }
  // An object per index, kept in a list of the state and frozen.
  void objects(std::vector<JSValue>& list, std::size_t count,
               std::initializer_list<std::tuple<const char*, HostFunction, int>> items) {
    for (std::size_t i = 0; i < count; ++i) list.push_back(makeObject(items, i));
  }
  JSValue makeObject(std::initializer_list<std::tuple<const char*, HostFunction, int>> items,
                     std::size_t index) {
    JSValue object = checked(JS_NewObject(c_));
    try {
      for (const auto& [member, id, length] : items)
        put(object, member, bound(id, member, length, index));
    } catch (...) {
      JS_FreeValue(c_, object);
      throw;
    }
    return object;
  }
  void freeze(JSValueConst object) { check(JS_FreezeObject(c_, object)); }

 private:
  ScriptEngineState& s_;
  JSContext* c_;
};

}  // namespace

void buildHostObject(ScriptEngineState& state) {
  JSContext* c = state.context;
  HostBuilder build(state);
  const auto& description = state.description;
  state.ctxObject = build.checked(JS_NewObject(c));
  JSValueConst ctx = state.ctxObject;

  // 1. header
  JSValue header =
      JS_ParseJSON(c, description.headerJson.c_str(), description.headerJson.size(), "header");
  if (JS_IsException(header)) throw state.takeFailure("初始化 ctx.header");
  build.check(JS_DefinePropertyValueStr(c, ctx, "header", header, JS_PROP_C_W_E));
  {
    JSValue parsed = JS_GetPropertyStr(c, ctx, "header");
    const int frozen = JS_FreezeObject(c, parsed);
    JS_FreeValue(c, parsed);
    build.check(frozen);
  }

  // 2. lookups of windows and storages
  build.put(ctx, "window", build.plain(ctxWindow, "window", 1));
  build.put(ctx, "storage", build.plain(ctxStorage, "storage", 1));

  // 3. the plain sub-objects and the functions on ctx
  {
    JSValue nametable = build.checked(JS_NewObject(c));
    build.check(JS_DefinePropertyValueStr(c, ctx, "nametable", nametable, JS_PROP_C_W_E));
    build.put(nametable, "set", build.plain(nametableSet, "set", 1));
    build.put(nametable, "map", build.bound(kNametableMap, "map", 3, 0));
  }
  build.group("irq", {{"assert", kIrqAssert, 0}, {"release", kIrqRelease, 0}});
  build.group("busConflict", {{"set", kBusConflictSet, 1}});
  build.put(ctx, "peek", build.bound(kPeek, "peek", 1, 0));
  build.put(ctx, "random", build.bound(kRandom, "random", 1, 0));
  build.put(ctx, "cycle", build.bound(kCycle, "cycle", 0, 0));
  build.group("timer", {{"after", kTimerAfter, 2}, {"cancel", kTimerCancel, 1}});
  build.group("a12", {{"countLines", kA12CountLines, 7}});
  {
    JSValue log = build.checked(JS_NewObject(c));
    build.check(JS_DefinePropertyValueStr(c, ctx, "log", log, JS_PROP_C_W_E));
    build.put(log, "warn", build.plain(logWarn, "warn", 1));
    JSValue keys = build.checked(JS_NewObject(c));
    build.check(JS_DefinePropertyValueStr(c, ctx, "keys", keys, JS_PROP_C_W_E));
    build.put(keys, "isDown", build.plain(keysIsDown, "isDown", 1));
  }
  build.put(ctx, "pad", build.plain(ctxPad, "pad", 1));
  build.put(ctx, "device", build.plain(ctxDevice, "device", 1));
  build.put(ctx, "circuit", build.plain(ctxCircuit, "circuit", 1));

  // 4. settings: the values stay with the context, reachable through settings.get only
  state.settingsValues = build.checked(JS_NewObject(c));
  for (const auto& setting : description.settings) {
    JSValue value = setting.isSwitch ? JS_NewBool(c, setting.switchValue)
                                     : JS_NewStringLen(c, setting.text.data(), setting.text.size());
    build.put(state.settingsValues, setting.key.c_str(), value);
  }
  {
    JSValue settings = build.checked(JS_NewObject(c));
    build.check(JS_DefinePropertyValueStr(c, ctx, "settings", settings, JS_PROP_C_W_E));
    build.put(settings, "get", build.plain(settingsGet, "get", 1));
  }

  // 5. circuits, the tape, devices and pads
  build.objects(state.circuits, description.circuitIds.size(),
                {{"write", kCircuitWrite, 2}, {"get", kCircuitGet, 1}, {"bank", kCircuitBank, 2}});
  for (JSValue object : state.circuits) build.freeze(object);
  if (description.hasTape) {
    state.tape =
        build.makeObject({{"level", kTapeLevel, 0}, {"setComparator", kTapeSetComparator, 3}}, 0);
    build.freeze(state.tape);
  }
  build.objects(state.devices, description.deviceIds.size(),
                {{"read", kDeviceRead, 1},
                 {"peek", kDevicePeek, 1},
                 {"write", kDeviceWrite, 2},
                 {"get", kDeviceGet, 1},
                 {"reset", kDeviceReset, 0}});
  for (JSValue object : state.devices) build.freeze(object);
  const auto padCount = description.padPortCount > 0
                            ? static_cast<std::size_t>(description.padPortCount)
                            : std::size_t{0};
  build.objects(state.pads, padCount, {{"set", kPadSet, 2}, {"release", kPadRelease, 0}});
  for (JSValue object : state.pads) build.freeze(object);

  // 6. state items: accessors into the cartridge
  {
    JSValue items = build.checked(JS_NewObject(c));
    build.check(JS_DefinePropertyValueStr(c, ctx, "state", items, JS_PROP_C_W_E));
    for (std::size_t i = 0; i < description.stateNames.size(); ++i) {
      JSValue getter = build.checked(build.bound(kStateGet, "get", 0, i));
      JSValue setter = build.bound(kStateSet, "set", 1, i);
      if (JS_IsException(setter)) {
        JS_FreeValue(c, getter);
        build.checked(setter);
      }
      JSAtom atom =
          JS_NewAtomLen(c, description.stateNames[i].data(), description.stateNames[i].size());
      if (atom == JS_ATOM_NULL) {
        JS_FreeValue(c, getter);
        JS_FreeValue(c, setter);
        throw state.takeFailure("初始化 ctx");
      }
      const int defined =
          JS_DefinePropertyGetSet(c, items, atom, getter, setter, JS_PROP_ENUMERABLE);
      JS_FreeAtom(c, atom);
      build.check(defined);
    }
    build.check(JS_PreventExtensions(c, items));
  }

  // 7. windows and storages
  for (std::size_t i = 0; i < description.windowNames.size(); ++i) {
    state.windows.push_back(build.makeObject({{"setBank", kWindowSetBank, 1},
                                              {"setOffset", kWindowSetOffset, 1},
                                              {"unmap", kWindowUnmap, 0},
                                              {"select", kWindowSelect, 2},
                                              {"setAccess", kWindowSetAccess, 1}},
                                             i));
    JSValue getter = build.checked(build.bound(kWindowBankCount, "bankCount", 0, i));
    JSAtom atom = JS_NewAtom(c, "bankCount");
    const int defined = JS_DefinePropertyGetSet(c, state.windows.back(), atom, getter, JS_UNDEFINED,
                                                JS_PROP_ENUMERABLE);
    JS_FreeAtom(c, atom);
    build.check(defined);
    build.freeze(state.windows.back());
  }
  for (std::size_t i = 0; i < description.storageNames.size(); ++i) {
    state.storages.push_back(
        build.makeObject({{"read", kStorageRead, 1}, {"write", kStorageWrite, 2}}, i));
    // Read once: the size of a storage never changes.
    std::uint64_t size = 0;
    try {
      size = state.bindings.storageSize(i);
    } catch (const std::exception& error) {
      throw shared::CoreError(
          "mappers.scriptError",
          state.scriptPrefix() + "在 初始化 ctx 时出错：" + std::string(error.what()));
    }
    build.put(state.storages.back(), "size", unsignedResult(c, size));
    build.freeze(state.storages.back());
  }

  // 8. ctx itself
  build.freeze(ctx);
}

}  // namespace velbra::infra::mappers
