// Every declared device type through the catalog's validation: unknown options, wrong kinds,
// values out of range, key maps and register routes, each with its message.

#include <gtest/gtest.h>

#include <set>

#include "bootstrap/hardware/standard_hardware_catalog.hpp"

namespace velbra::bootstrap::hardware {
namespace {

using contracts::hardware::AddressRoute;
using contracts::hardware::DeviceDeclaration;
using contracts::hardware::OptionValue;
using I = std::int64_t;
using S = std::string;

struct Case {
  const char* label;
  bool cartridgeRange;
  std::string device;
  std::map<std::string, OptionValue> options;
  std::map<std::string, std::string> keymap;
  std::vector<AddressRoute> routes;
  std::string expected;
};

const std::string kR0to15 = "r0、r1、r2、r3、r4、r5、r6、r7、r8、r9、r10、r11、r12、r13、r14、r15";

const Case kCases[] = {
    // Unknown type names, per table.
    {"unknown port type", false, "keyboard-bung", {}, {}, {}, "没有这种输入口设备：keyboard-bung"},
    {"unknown bus type", true, "keyboard-subor", {}, {}, {}, "没有这种卡带地址范围内的设备：keyboard-subor"},
    {"empty type", false, "", {}, {}, {}, "没有这种输入口设备："},

    // keyboard-subor
    {"subor defaults", false, "keyboard-subor", {}, {}, {}, ""},
    {"subor all options", false, "keyboard-subor",
     {{"keys", S("subor")}, {"layout", S("bt686")}, {"altAtEnd", true}}, {}, {}, ""},
    {"subor unknown", false, "keyboard-subor", {{"rows", I{13}}}, {}, {}, "不认识的选项：rows"},
    {"subor keys kind", false, "keyboard-subor", {{"keys", I{1}}}, {}, {}, "选项 keys 必须是文字"},
    {"subor layout kind", false, "keyboard-subor", {{"layout", true}}, {}, {}, "选项 layout 必须是文字"},
    {"subor altAtEnd kind", false, "keyboard-subor", {{"altAtEnd", S("yes")}}, {}, {},
     "选项 altAtEnd 必须是布尔值"},
    {"subor kind before value", false, "keyboard-subor",
     {{"keys", S("pc")}, {"altAtEnd", I{1}}}, {}, {}, "选项 altAtEnd 必须是布尔值"},
    {"subor keys value", false, "keyboard-subor", {{"keys", S("Subor")}}, {}, {},
     "选项 keys 只能是 subor、bbg"},
    {"subor layout value", false, "keyboard-subor", {{"layout", S("tiny")}}, {}, {},
     "选项 layout 只能是 full、reduced、extended、bt686"},
    {"bbg needs full", false, "keyboard-subor", {{"keys", S("bbg")}, {"layout", S("reduced")}}, {},
     {}, "键位表 bbg 只能用 layout full"},
    {"bbg full", false, "keyboard-subor", {{"keys", S("bbg")}, {"layout", S("full")}}, {}, {}, ""},
    {"subor keymap ok", false, "keyboard-subor", {}, {{"KeyQ", "Numpad7"}}, {}, ""},
    {"subor keymap missing", false, "keyboard-subor", {}, {{"KeyQ", "IntlYen"}}, {},
     "键位表里的 KeyQ 对应的键位 IntlYen 不在这个键盘上"},
    {"bbg has NumpadEnter", false, "keyboard-subor", {{"keys", S("bbg")}},
     {{"KeyQ", "NumpadEnter"}}, {}, ""},
    {"subor lacks NumpadEnter", false, "keyboard-subor", {}, {{"KeyQ", "NumpadEnter"}}, {},
     "键位表里的 KeyQ 对应的键位 NumpadEnter 不在这个键盘上"},

    // keyboard-fc
    {"fc plain", false, "keyboard-fc", {}, {}, {}, ""},
    {"fc any option", false, "keyboard-fc", {{"keys", S("subor")}}, {}, {}, "不认识的选项：keys"},
    {"fc keymap ok", false, "keyboard-fc", {}, {{"Tab", "KanaMode"}, {"KeyQ", "KeyW"}}, {}, ""},
    {"fc keymap first bad in key order", false, "keyboard-fc", {},
     {{"KeyZ", "Tab"}, {"KeyB", "F9"}}, {}, "键位表里的 KeyB 对应的键位 F9 不在这个键盘上"},
    {"fc keymap case-sensitive", false, "keyboard-fc", {}, {{"KeyQ", "keyw"}}, {},
     "键位表里的 KeyQ 对应的键位 keyw 不在这个键盘上"},

    // keyboard-pyramid
    {"pyramid default", false, "keyboard-pyramid", {}, {}, {}, ""},
    {"pyramid unknown", false, "keyboard-pyramid", {{"layout", S("full")}}, {}, {},
     "不认识的选项：layout"},
    {"pyramid kind", false, "keyboard-pyramid", {{"protocol", I{0}}}, {}, {},
     "选项 protocol 必须是文字"},
    {"pyramid value", false, "keyboard-pyramid", {{"protocol", S("kingwin")}}, {}, {},
     "选项 protocol 只能是 pyramid、zecheng、kingwon"},
    {"pyramid has PrintScreen", false, "keyboard-pyramid", {}, {{"KeyQ", "PrintScreen"}}, {}, ""},
    {"zecheng lacks PrintScreen", false, "keyboard-pyramid", {{"protocol", S("zecheng")}},
     {{"KeyQ", "PrintScreen"}}, {}, "键位表里的 KeyQ 对应的键位 PrintScreen 不在这个键盘上"},
    {"kingwon has Numpad5", false, "keyboard-pyramid", {{"protocol", S("kingwon")}},
     {{"KeyQ", "Numpad5"}}, {}, ""},

    // keyboard-xt
    {"xt plain", false, "keyboard-xt", {}, {}, {}, ""},
    {"xt option", false, "keyboard-xt", {{"port", I{1}}}, {}, {}, "不认识的选项：port"},
    {"xt keymap", false, "keyboard-xt", {}, {{"KeyQ", "KeyW"}}, {}, "keyboard-xt 不支持键位表"},

    // mouse-subor24
    {"subor24 defaults", false, "mouse-subor24", {}, {}, {}, ""},
    {"subor24 port 2", false, "mouse-subor24", {{"port", I{2}}, {"invertCounts", true}}, {}, {}, ""},
    {"subor24 unknown", false, "mouse-subor24", {{"speedPercent", I{100}}}, {}, {},
     "不认识的选项：speedPercent"},
    {"subor24 invert kind", false, "mouse-subor24", {{"invertCounts", I{1}}}, {}, {},
     "选项 invertCounts 必须是布尔值"},
    {"subor24 port kind", false, "mouse-subor24", {{"port", S("2")}}, {}, {},
     "选项 port 必须是整数"},
    {"subor24 port 0", false, "mouse-subor24", {{"port", I{0}}}, {}, {}, "选项 port 只能是 1 或 2"},
    {"subor24 port 3", false, "mouse-subor24", {{"port", I{3}}}, {}, {}, "选项 port 只能是 1 或 2"},
    {"subor24 port -1", false, "mouse-subor24", {{"port", I{-1}}}, {}, {},
     "选项 port 只能是 1 或 2"},
    {"subor24 keymap", false, "mouse-subor24", {{"port", I{9}}}, {{"KeyA", "KeyB"}}, {},
     "mouse-subor24 不是键盘，不能写键位表"},

    // mouse-ps2
    {"ps2 defaults", false, "mouse-ps2", {}, {}, {}, ""},
    {"ps2 bounds low", false, "mouse-ps2", {{"speedPercent", I{10}}}, {}, {}, ""},
    {"ps2 bounds high", false, "mouse-ps2", {{"speedPercent", I{1000}}, {"xFirst", false}}, {}, {},
     ""},
    {"ps2 xFirst kind", false, "mouse-ps2", {{"xFirst", S("true")}}, {}, {},
     "选项 xFirst 必须是布尔值"},
    {"ps2 speed kind", false, "mouse-ps2", {{"speedPercent", true}}, {}, {},
     "选项 speedPercent 必须是整数"},
    {"ps2 speed 9", false, "mouse-ps2", {{"speedPercent", I{9}}}, {}, {},
     "选项 speedPercent 只能是 10 到 1000"},
    {"ps2 speed 1001", false, "mouse-ps2", {{"speedPercent", I{1001}}}, {}, {},
     "选项 speedPercent 只能是 10 到 1000"},
    {"ps2 speed negative", false, "mouse-ps2", {{"speedPercent", I{-100}}}, {}, {},
     "选项 speedPercent 只能是 10 到 1000"},
    {"ps2 keymap before options", false, "mouse-ps2", {{"bogus", true}}, {{"KeyA", "KeyB"}}, {},
     "mouse-ps2 不是键盘，不能写键位表"},

    // mouse-yuxing
    {"yuxing defaults", false, "mouse-yuxing", {}, {}, {}, ""},
    {"yuxing unknown", false, "mouse-yuxing", {{"invertCounts", true}}, {}, {},
     "不认识的选项：invertCounts"},
    {"yuxing port kind", false, "mouse-yuxing", {{"port", true}}, {}, {}, "选项 port 必须是整数"},
    {"yuxing port 4", false, "mouse-yuxing", {{"port", I{4}}}, {}, {}, "选项 port 只能是 1 或 2"},

    // printer-status-line
    {"status line defaults", false, "printer-status-line", {}, {}, {}, ""},
    {"status line full", false, "printer-status-line",
     {{"port", I{2}}, {"bit", I{7}}, {"signal", S("paperOut")}, {"invert", true}}, {}, {}, ""},
    {"status line unknown", false, "printer-status-line", {{"inverted", true}}, {}, {},
     "不认识的选项：inverted"},
    {"status line kinds in order", false, "printer-status-line",
     {{"invert", I{1}}, {"signal", I{1}}, {"bit", S("1")}}, {}, {}, "选项 bit 必须是整数"},
    {"status line port kind", false, "printer-status-line", {{"port", S("1")}}, {}, {},
     "选项 port 必须是整数"},
    {"status line signal kind", false, "printer-status-line", {{"signal", true}}, {}, {},
     "选项 signal 必须是文字"},
    {"status line invert kind", false, "printer-status-line", {{"invert", S("no")}}, {}, {},
     "选项 invert 必须是布尔值"},
    {"status line port", false, "printer-status-line", {{"port", I{0}}}, {}, {},
     "选项 port 只能是 1（$4016）或 2（$4017）"},
    {"status line bit 8", false, "printer-status-line", {{"bit", I{8}}}, {}, {},
     "选项 bit 只能是 0 到 7"},
    {"status line bit -1", false, "printer-status-line", {{"bit", I{-1}}}, {}, {},
     "选项 bit 只能是 0 到 7"},
    {"status line signal", false, "printer-status-line", {{"signal", S("busy")}}, {}, {},
     "选项 signal 只能是 busyN、ack、paperOut、select、error"},
    {"status line values in order", false, "printer-status-line",
     {{"bit", I{9}}, {"signal", S("x")}}, {}, {}, "选项 bit 只能是 0 到 7"},

    // speech-lpc
    {"speech defaults", true, "speech-lpc", {}, {}, {}, ""},
    {"speech routes", true, "speech-lpc", {{"variant", S("lingtong")}}, {},
     {{"status", "data"}, {"ready", "reset"}, {"", "scrambled"}, {"", "pe"}, {"", "nibble"}}, ""},
    {"speech unknown", true, "speech-lpc", {{"format", S("apple")}}, {}, {},
     "不认识的选项：format"},
    {"speech kind", true, "speech-lpc", {{"variant", I{2}}}, {}, {}, "选项 variant 必须是文字"},
    {"speech value", true, "speech-lpc", {{"variant", S("BBG")}}, {}, {},
     "选项 variant 只能是 subor、bbg、yuxing、bung、lingtong"},
    {"speech read data", true, "speech-lpc", {}, {}, {{"data", ""}},
     "读寄存器只能是 status、ready：data"},
    {"speech write status", true, "speech-lpc", {}, {}, {{"status", "status"}},
     "写寄存器只能是 data、nibble、pe、scrambled、reset：status"},
    {"speech keymap", true, "speech-lpc", {}, {{"KeyA", "KeyA"}}, {},
     "speech-lpc 不是键盘，不能写键位表"},

    // fdc-upd765
    {"fdc routes", true, "fdc-upd765", {}, {}, {{"r0", "r7"}, {"r4", "r5"}}, ""},
    {"fdc option", true, "fdc-upd765", {{"drives", I{2}}}, {}, {}, "不认识的选项：drives"},
    {"fdc r8", true, "fdc-upd765", {}, {}, {{"r8", ""}},
     "读寄存器只能是 r0、r1、r2、r3、r4、r5、r6、r7：r8"},
    {"fdc write r8", true, "fdc-upd765", {}, {}, {{"r1", "r8"}},
     "写寄存器只能是 r0、r1、r2、r3、r4、r5、r6、r7：r8"},

    // disk2
    {"disk2 defaults", true, "disk2", {}, {}, {{"r0", "r15"}}, ""},
    {"disk2 pyramid", true, "disk2", {{"format", S("pyramid")}}, {}, {}, ""},
    {"disk2 format kind", true, "disk2", {{"format", I{5}}}, {}, {}, "选项 format 必须是文字"},
    {"disk2 format value", true, "disk2", {{"format", S("dos")}}, {}, {},
     "选项 format 只能是 apple、pyramid"},
    {"disk2 r16", true, "disk2", {}, {}, {{"r16", ""}}, "读寄存器只能是 " + kR0to15 + "：r16"},
    {"disk2 r015", true, "disk2", {}, {}, {{"", "r015"}}, "写寄存器只能是 " + kR0to15 + "：r015"},

    // printer-parallel
    {"parallel routes", true, "printer-parallel", {}, {},
     {{"status", "data"}, {"", "strobeN"}, {"", "selectN"}, {"", "lineFeedN"}, {"", "reset"}}, ""},
    {"parallel option", true, "printer-parallel", {{"port", I{1}}}, {}, {}, "不认识的选项：port"},
    {"parallel read data", true, "printer-parallel", {}, {}, {{"data", ""}},
     "读寄存器只能是 status：data"},
    {"parallel write strobe", true, "printer-parallel", {}, {}, {{"", "strobe"}},
     "写寄存器只能是 data、strobeN、selectN、lineFeedN、reset：strobe"},

    // keyboard-bung
    {"bung routes", true, "keyboard-bung", {}, {}, {{"status", "control"}, {"clear", ""}}, ""},
    {"bung option", true, "keyboard-bung", {{"layout", S("full")}}, {}, {}, "不认识的选项：layout"},
    {"bung keymap", true, "keyboard-bung", {}, {{"KeyA", "KeyB"}}, {},
     "keyboard-bung 不支持键位表"},
    {"bung read control", true, "keyboard-bung", {}, {}, {{"control", ""}},
     "读寄存器只能是 status、clear：control"},
    {"bung write status", true, "keyboard-bung", {}, {}, {{"", "status"}},
     "写寄存器只能是 control：status"},

    // mouse-bung
    {"bung mouse routes", true, "mouse-bung", {}, {},
     {{"report0", "take"}, {"report1", ""}, {"report2", ""}}, ""},
    {"bung mouse option", true, "mouse-bung", {{"port", I{1}}}, {}, {}, "不认识的选项：port"},
    {"bung mouse report3", true, "mouse-bung", {}, {}, {{"report3", ""}},
     "读寄存器只能是 report0、report1、report2：report3"},
    {"bung mouse write", true, "mouse-bung", {}, {}, {{"", "report0"}},
     "写寄存器只能是 take：report0"},
    {"bung mouse keymap", true, "mouse-bung", {}, {{"KeyA", "KeyB"}}, {},
     "mouse-bung 不是键盘，不能写键位表"},
};

TEST(CatalogValidation, EveryTypeReportsInOneVoice) {
  const StandardHardwareCatalog catalog;
  for (const Case& c : kCases) {
    DeviceDeclaration declaration;
    declaration.id = "dev";
    declaration.device = c.device;
    declaration.options = c.options;
    declaration.keymap = c.keymap;
    declaration.routes = c.routes;
    const DeviceDeclaration before = declaration;
    EXPECT_EQ(catalog.validate(c.cartridgeRange, declaration), c.expected)
        << "case \"" << c.label << "\" (" << c.device << ")";
    EXPECT_EQ(declaration.options, before.options) << c.label;
    EXPECT_EQ(declaration.keymap, before.keymap) << c.label;
  }
}

TEST(CatalogValidation, EveryTypeIsCovered) {
  const StandardHardwareCatalog catalog;
  std::set<std::pair<bool, std::string>> seen;
  for (const Case& c : kCases) {
    if (catalog.contains(c.cartridgeRange, c.device)) seen.emplace(c.cartridgeRange, c.device);
  }
  EXPECT_EQ(seen.size(), 14u);
}

}  // namespace
}  // namespace velbra::bootstrap::hardware
