#include "requests/inspector/inspector_record_table.hpp"

#include <gtest/gtest.h>

#include "codec_cases.hpp"
#include "logic/inspector/inspector_event_table.hpp"

namespace requests_inspector_writers_test {
namespace {

using namespace velbra::test;
using nlohmann::json;
namespace inspector = velbra::requests::inspector;
namespace records = velbra::contracts::inspector;

TEST(InspectorWriters, BreakpointKeyOrderAndCondition) {
  const inspector::InspectorRecordTable& t = inspector::inspectorRecords();
  records::InspectorBreakpoint breakpoint{3, "execute", 0xC000, 0xC0FF, 2, true, {}};
  EXPECT_EQ(text(t.breakpoint.write(breakpoint)),
            R"({"address":49152,"enabled":true,"endAddress":49407,"hits":2,"id":3,)"
            R"("kind":"execute"})");
  breakpoint.condition = "a == $40";
  EXPECT_EQ(text(t.addBreakpoint.write({breakpoint})),
            R"({"breakpoint":{"address":49152,"condition":"a == $40","enabled":true,)"
            R"("endAddress":49407,"hits":2,"id":3,"kind":"execute"}})");
}

TEST(InspectorWriters, ReadMemoryCarriesBinaryData) {
  const inspector::InspectorRecordTable& t = inspector::inspectorRecords();
  records::InspectorReadMemoryResult result{"cpu", 0x8000, 3, {}};
  json written = t.readMemory.write(result);
  EXPECT_FALSE(written.contains("data"));
  inspector::attachBinaryData(written, {0xA9, 0x00, 0x60});
  ASSERT_TRUE(written["data"].is_binary());
  EXPECT_EQ(written["data"].get_binary(), (std::vector<std::uint8_t>{0xA9, 0x00, 0x60}));
  EXPECT_FALSE(written["data"].get_binary().has_subtype());

  std::vector<std::string> keys;
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"address", "data", "length", "space"}));

  // A record that holds the bytes itself is written the same way.
  result.data = std::vector<std::uint8_t>{1, 2, 3};
  EXPECT_EQ(t.readMemory.write(result)["data"].get_binary(), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(InspectorWriters, PaletteOf64Colours) {
  const inspector::InspectorRecordTable& t = inspector::inspectorRecords();
  std::vector<std::uint8_t> rgba(64 * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i);
  records::InspectorGetPaletteResult palette;
  palette.count = static_cast<std::int64_t>(rgba.size() / 4);
  json written = t.getPalette.write(palette);
  inspector::attachBinaryData(written, rgba);
  EXPECT_EQ(written["count"], 64);
  EXPECT_EQ(written["data"].get_binary().size(), 256u);
  EXPECT_EQ(written["data"].get_binary()[255], 255);
}

TEST(InspectorWriters, OptionalFieldsAreLeftOut) {
  const inspector::InspectorRecordTable& t = inspector::inspectorRecords();
  EXPECT_EQ(text(t.addressInfo.write({"none", {}, {}, "未映射"})),
            R"({"description":"未映射","kind":"none"})");
  EXPECT_EQ(text(t.addressInfo.write({"ram", "board.ram", 0x10, "内存"})),
            R"({"description":"内存","kind":"ram","offset":16,"region":"board.ram"})");
  EXPECT_EQ(text(t.stateField.write({"pc", 49152, {}})), R"({"name":"pc","value":49152})");
  EXPECT_EQ(text(t.setState.write({{"cpu", true, {}}})),
            R"({"state":{"fields":[],"module":"cpu","writable":true}})");
}

TEST(InspectorWriters, EmptyListsAreWritten) {
  const inspector::InspectorRecordTable& t = inspector::inspectorRecords();
  EXPECT_EQ(text(t.callStack.write({})), R"({"frames":[]})");
  EXPECT_EQ(text(t.listBreakpoints.write({})), R"({"breakpoints":[]})");
  EXPECT_EQ(text(t.eventsGet.write({})), R"({"active":false,"dropped":0,"events":[],"frame":0})");
  EXPECT_EQ(text(t.snapshot.write({})),
            R"({"breakpoints":[],"cycles":0,"states":[],"watches":[]})");
  EXPECT_EQ(text(t.traceRead.write({})),
            R"({"first":0,"lines":[],"oldest":0,"total":0,"truncated":false})");
}

TEST(InspectorWriters, CycleCountsBeyond32BitsAreWholeAndEventPayload) {
  const inspector::InspectorRecordTable& t = inspector::inspectorRecords();
  const std::int64_t big = 5000000000;
  EXPECT_EQ(text(t.profilerGet.write({true, big, {{"jsr", 0xC000, 3, big, big - 1}}})),
            R"({"active":true,"entries":[{"address":49152,"calls":3,"exclusiveCycles":4999999999,)"
            R"("inclusiveCycles":5000000000,"kind":"jsr"}],"totalCycles":5000000000})");
  EXPECT_EQ(text(t.debugEvent.write({7, 241, 1, "write", 0x2000, 0x80, 0xC123, big})),
            R"({"address":8192,"cycles":5000000000,"dot":1,"frame":7,"kind":"write","pc":49443,)"
            R"("scanline":241,"value":128})");
  EXPECT_EQ(text(velbra::logic::inspector::inspectorEvents().stateChanged.write(
                {"cpu.pc", 49152, 49155, 1234})),
            R"({"cycles":1234,"newValue":49155,"oldValue":49152,"path":"cpu.pc"})");
}

TEST(InspectorWriters, OtherResultShapes) {
  const inspector::InspectorRecordTable& t = inspector::inspectorRecords();
  EXPECT_EQ(text(t.callFrame.write({"jsr", 0xC000, 0xD000, 0xC003, 0xFB})),
            R"({"callAddress":49152,"kind":"jsr","returnAddress":49155,"stackPointer":251,)"
            R"("targetAddress":53248})");
  EXPECT_EQ(text(t.disassemble.write({{{0xC000, "A9 42", "LDA #$42", false}}})),
            R"({"instructions":[{"address":49152,"bytes":"A9 42","text":"LDA #$42",)"
            R"("unofficial":false}]})");
  EXPECT_EQ(text(t.listSpaces.write({{{"cpu", "CPU 总线", 65536, true}}})),
            R"({"spaces":[{"description":"CPU 总线","id":"cpu","size":65536,"writable":true}]})");
  EXPECT_EQ(text(t.watch.write({{"cpu.a", 4}})), R"({"watch":{"path":"cpu.a","value":4}})");
  EXPECT_EQ(text(t.writeMemory.write({"cpu", 0, 2})), R"({"address":0,"space":"cpu","written":2})");
  EXPECT_EQ(text(t.cdlSave.write({"/d/prg.cdl", 32768, 100, 50})),
            R"({"codeBytes":100,"dataBytes":50,"file":"/d/prg.cdl","size":32768})");
  EXPECT_EQ(text(t.traceStop.write({"/d/t.log", 10, true})),
            R"({"file":"/d/t.log","lines":10,"truncated":true})");
  EXPECT_EQ(text(t.clearBreakpoints.write({2})), R"({"removed":2})");
}

}  // namespace
}  // namespace requests_inspector_writers_test
