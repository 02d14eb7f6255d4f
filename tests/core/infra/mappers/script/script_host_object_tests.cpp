#include <string>
#include <vector>

#include "script_fixture.hpp"

namespace velbra::script_tests {
namespace {

// One statement run inside write; either the bindings calls it made or the error the script
// saw (name and message, without the stack line).
struct HostCase {
  const char* statement;
  const char* outcome;
};

std::string run(ScriptContext& script, tools::RecordingScriptBindings& bindings) {
  try {
    script.write(ScriptBus::cpu, 0x8000, 0);
  } catch (const CoreError& error) {
    const std::string prefix = "插件 t 的脚本在 write 时出错：";
    std::string text = error.what();
    if (!text.starts_with(prefix)) return "unexpected: " + text;
    text = text.substr(prefix.size());
    const auto stack = text.find(" [");
    return text.substr(0, stack);
  }
  return bindings.takeCalls();
}

class HostFunctionTest : public ScriptTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HostFunctionTest, ChecksArgumentsBeforeTheCartridgeSeesThem) {
  const HostCase& c = GetParam();
  auto script = load(std::string("export default { write(ctx) { ") + c.statement + " } };");
  bindings.calls.clear();
  EXPECT_EQ(run(*script, bindings), c.outcome) << c.statement;
}

INSTANTIATE_TEST_SUITE_P(
    Checks, HostFunctionTest,
    ::testing::Values(
        // ctx.random
        HostCase{"ctx.random(0);", "RangeError: 参数 max 必须在 1 到 2147483648 之间"},
        HostCase{"ctx.random(2147483649);", "RangeError: 参数 max 必须在 1 到 2147483648 之间"},
        HostCase{"ctx.log.warn(String(ctx.random(1)));", R"(random(1); warn("0"))"},
        HostCase{"ctx.random(2147483648);", "random(2147483648)"},
        // ctx.peek and the integer rule
        HostCase{"ctx.peek(-1);", "RangeError: 参数 address 必须在 0 到 65535 之间"},
        HostCase{"ctx.peek('1');", "RangeError: 参数 address 必须是数字"},
        HostCase{"ctx.peek(1.5);", "RangeError: 参数 address 必须是整数"},
        HostCase{"ctx.peek(2 ** 53);", "RangeError: 参数 address 必须是整数"},
        HostCase{"ctx.peek(1n);", "RangeError: 参数 address 必须是数字"},
        HostCase{"ctx.log.warn(String(ctx.peek(65535)));", R"(peek(65535); warn("undefined"))"},
        // timers
        HostCase{"ctx.timer.after('t', 2 ** 40);", R"(after("t", 1099511627776))"},
        HostCase{"ctx.timer.after('t', 2 ** 40 + 1);",
                 "RangeError: 参数 cycles 必须在 0 到 1099511627776 之间"},
        HostCase{"ctx.timer.after(5, 1);", "RangeError: 参数 name 必须是字符串"},
        HostCase{"ctx.timer.cancel('t');", R"(cancel("t"))"},
        // tape
        HostCase{"ctx.device('tape').setComparator(-32768, 32767, false);",
                 "setTapeComparator(-32768, 32767, false)"},
        HostCase{"ctx.device('tape').setComparator(5, 5, false);",
                 "RangeError: 参数 low 和 high 必须在 -32768 到 32767 之间，且 low 小于 high"},
        HostCase{"ctx.device('tape').setComparator(-1, 1);",
                 "RangeError: 参数 invert 必须是布尔值"},
        HostCase{"ctx.log.warn(String(ctx.device('tape').level()));", R"(tapeLevel(); warn("0"))"},
        // storages: the value is checked before the offset
        HostCase{"ctx.storage('ram').write('a', 300);",
                 "RangeError: 参数 value 必须在 0 到 255 之间"},
        HostCase{"ctx.storage('ram').write('a', 3);", "RangeError: 参数 offset 必须是数字"},
        HostCase{"ctx.log.warn(String(ctx.storage('ram').write(5, 3)));",
                 R"(writeStorage(1, 5, 3); warn("true"))"},
        HostCase{"ctx.log.warn(String(ctx.storage('prg-rom').size));", R"(warn("32768"))"},
        HostCase{"ctx.storage('ram').read(8192);", "RangeError: offset 超出存储区的范围"},
        // lookups
        HostCase{"ctx.window(1);", "TypeError: 窗口 的标识必须是字符串"},
        HostCase{"ctx.window('nope');", "RangeError: 窗口不存在：nope"},
        HostCase{"ctx.storage('chr');", "RangeError: 存储区不存在：chr"},
        HostCase{"ctx.circuit(null);", "TypeError: 电路 的标识必须是字符串"},
        HostCase{"ctx.pad(2);", "RangeError: 手柄口不存在：2"},
        HostCase{"ctx.pad(-1);", "RangeError: 手柄口不存在：-1"},
        HostCase{"ctx.device(3);", "TypeError: 功能模块的名称必须是字符串"},
        HostCase{"ctx.device('x');", "RangeError: 没有这种功能模块：x"},
        HostCase{"ctx.settings.get(1);", "TypeError: 设置项的键必须是字符串"},
        HostCase{"ctx.settings.get('toString');", "RangeError: 设置项不存在：toString"},
        HostCase{"ctx.log.warn(ctx.settings.get('mode') + ' ' + ctx.settings.get('fast'));",
                 R"(warn("fast true"))"},
        // windows; the cartridge's own refusal reaches the script as a RangeError
        HostCase{"ctx.window('prg').setBank(-1);", "RangeError: bank 不能为负数"},
        HostCase{"ctx.window('prg').setBank(3);", "setBank(0, 3)"},
        // a number outside the engine's small integers takes the full conversion
        HostCase{"ctx.window('prg').setBank(2 ** 31);", "setBank(0, 2147483648)"},
        HostCase{"ctx.window('prg').setBank(1.5);", "RangeError: 参数 bank 必须是整数"},
        HostCase{"ctx.window('prg').setOffset(-8192);", "setOffset(0, -8192)"},
        HostCase{"ctx.window('prg').select('ram', 2);", "select(0, 1, 2)"},
        HostCase{"ctx.window('prg').select('ram');", "select(0, 1, 0)"},
        HostCase{"ctx.window('prg').select('zzz');", "RangeError: 存储区不存在：zzz"},
        HostCase{"ctx.window('prg').select(1);", "RangeError: 参数 storage 必须是字符串"},
        HostCase{"ctx.window('prg').setAccess('x');", "RangeError: 参数 access 必须是 'r' 或 'rw'"},
        HostCase{"ctx.window('prg').setAccess('rw');", "setAccess(0, true)"},
        HostCase{"ctx.log.warn(String(ctx.window('prg').bankCount));",
                 R"(bankCount(0); warn("8"))"},
        HostCase{"ctx.window('prg').unmap();", "unmap(0)"},
        // nametable, irq, bus conflicts, keys, log
        HostCase{"ctx.nametable.map(4, 'ciram');", "RangeError: 参数 slot 必须在 0 到 3 之间"},
        HostCase{"ctx.nametable.map(1, 'ciram');", R"(mapNametable(1, "ciram", 0))"},
        HostCase{"ctx.nametable.map(1, 2, 3);", "RangeError: 参数 source 必须是字符串"},
        HostCase{"ctx.nametable.map(1, 'chr', undefined);", "RangeError: 参数 bank 必须是数字"},
        HostCase{"ctx.nametable.set(1);", "TypeError: 名称表连法必须是字符串"},
        HostCase{"ctx.nametable.set('vertical');", R"(setMirroring("vertical"))"},
        HostCase{"ctx.irq.assert(); ctx.irq.release();", "assertIrq(); releaseIrq()"},
        HostCase{"ctx.busConflict.set(1);", "RangeError: 参数 enabled 必须是布尔值"},
        HostCase{"ctx.keys.isDown(1);", "TypeError: 键位必须是字符串"},
        HostCase{"ctx.log.warn(1);", "TypeError: 日志内容必须是字符串"},
        // state items take the low 32 bits
        HostCase{"ctx.state.bank = -1;", "setState(0, 4294967295)"},
        HostCase{"ctx.state.bank = 2 ** 32 + 5;", "setState(0, 5)"},
        HostCase{"ctx.state.bank = 'x';", "RangeError: 参数 value 必须是数字"},
        // pads, circuits, devices
        HostCase{"ctx.pad(1).set('a', true);", R"(setPadButton(1, "a", true))"},
        HostCase{"ctx.pad(0).set('a', 1);", "RangeError: 参数 down 必须是布尔值"},
        HostCase{"ctx.pad(0).set(1, true);", "RangeError: 参数 button 必须是字符串"},
        HostCase{"ctx.circuit('mmc3').write(65536, 0);",
                 "RangeError: 参数 address 必须在 0 到 65535 之间"},
        HostCase{"ctx.circuit('mmc3').write(0, 256);",
                 "RangeError: 参数 value 必须在 0 到 255 之间"},
        HostCase{"ctx.circuit('mmc3').write(65536, 'x');", "RangeError: 参数 value 必须是数字"},
        HostCase{"ctx.circuit('mmc3').write(0x8000, 6);", "circuitWrite(0, 32768, 6)"},
        HostCase{"ctx.circuit('mmc3').bank('x', 0);",
                 "RangeError: 参数 space 必须是 'program' 或 'character'"},
        HostCase{"ctx.circuit('mmc3').bank('character', 0x1000);", "circuitBank(0, true, 4096)"},
        HostCase{"ctx.device('kbd').peek('row');", R"(deviceRead(0, "row", false))"},
        HostCase{"ctx.device('kbd').read('row');", R"(deviceRead(0, "row", true))"},
        HostCase{"ctx.device('kbd').write('row', 256);",
                 "RangeError: 参数 value 必须在 0 到 255 之间"},
        HostCase{"ctx.device('kbd').get(1);", "RangeError: 参数 name 必须是字符串"}));

TEST_F(ScriptTest, ARangeErrorCarriesItsStackLineIntoTheFailure) {
  auto script = load("export default { write(ctx) {\n ctx.random(0); } };");
  const CoreError error = callFailure([&] { script->write(ScriptBus::cpu, 0, 0); });
  EXPECT_EQ(error.code(), "mappers.scriptError");
  EXPECT_STREQ(error.what(),
               "插件 t 的脚本在 write 时出错：RangeError: 参数 max 必须在 1 到 2147483648 之间 "
               "[at write (main.js:2)]");
}

TEST_F(ScriptTest, AScriptMayCatchArgumentErrors) {
  auto script = load(R"(
    export default { write(ctx) {
      try { ctx.peek(-1); } catch (e) { ctx.log.warn(e instanceof RangeError ? "range" : "?"); }
      try { ctx.window(1); } catch (e) { ctx.log.warn(e instanceof TypeError ? "type" : "?"); }
    } };)");
  script->write(ScriptBus::cpu, 0, 0);
  EXPECT_EQ(bindings.takeCalls(), R"(warn("range"); warn("type"))");
}

TEST_F(ScriptTest, HandedOutObjectsAreBuiltOnceAndFrozen) {
  auto script = load(R"(
    const attempts = [
      (ctx) => { ctx.extra = 1; },
      (ctx) => { ctx.window("prg").setBank = null; },
      (ctx) => { ctx.state.other = 1; },
      (ctx) => { ctx.header.mapper = 5; },
      (ctx) => { ctx.storage("ram").size = 1; },
      (ctx) => { ctx.pad(0).x = 1; },
      (ctx) => { ctx.device("tape").x = 1; },
      (ctx) => { ctx.window("prg").bankCount = 3; },
    ];
    export default { write(ctx) {
      const out = [ctx.window("prg") === ctx.window("prg"), ctx.device("kbd") === ctx.device("kbd"),
                   ctx.pad(1) === ctx.pad(1), ctx.circuit("mmc3") === ctx.circuit("mmc3")];
      for (const attempt of attempts) {
        try { attempt(ctx); out.push("accepted"); } catch (e) { out.push(e.name); }
      }
      ctx.timer.mine = 1;  // plain sub-objects stay open
      out.push(ctx.header.mapper, ctx.header.prgSize, typeof ctx.extra, ctx.timer.mine);
      out.push(Object.keys(ctx).join("/"));
      out.push(ctx.random.name + ctx.random.length, ctx.window.name + ctx.window.length,
               ctx.nametable.map.length, ctx.window("prg").select.length);
      ctx.log.warn(out.join(","));
    } };)");
  script->write(ScriptBus::cpu, 0, 0);
  EXPECT_EQ(bindings.takeCalls(),
            "warn(\"true,true,true,true,TypeError,TypeError,TypeError,TypeError,TypeError,"
            "TypeError,TypeError,TypeError,4,32768,undefined,1,"
            "header/window/storage/nametable/irq/busConflict/peek/random/cycle/timer/a12/log/keys/"
            "pad/device/circuit/settings/state,random1,window1,3,2\")");
}

TEST_F(ScriptTest, ADeclaredDeviceNamedTapeHidesTheDeckAndNoDeckIsRefused) {
  host.deviceIds = {"tape"};
  auto script = load("export default { write(ctx) { ctx.device('tape').reset(); } };");
  script->write(ScriptBus::cpu, 0, 0);
  EXPECT_EQ(bindings.takeCalls(), "deviceReset(0)");

  host = standardHost();
  host.hasTape = false;
  auto noDeck = load("export default { write(ctx) { ctx.device('tape'); } };");
  const CoreError error = callFailure([&] { noDeck->write(ScriptBus::cpu, 0, 0); });
  EXPECT_TRUE(
      std::string(error.what()).ends_with("RangeError: 当前主机没有磁带机 [at device (native)]"))
      << error.what();
}

TEST_F(ScriptTest, StateAccessorsReadTheCartridge) {
  bindings.states = {0xDEADBEEF};
  auto script =
      load("export default { read(ctx) { return ctx.state.bank === 0xDEADBEEF ? 1 : 0; } };");
  EXPECT_EQ(script->read(ScriptBus::cpu, 0), 1);
  EXPECT_EQ(bindings.takeCalls(), "getState(0)");
}

}  // namespace
}  // namespace velbra::script_tests
