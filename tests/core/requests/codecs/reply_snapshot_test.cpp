// The whole OpenRPC document and every module's reply writers on representative records, held
// byte for byte against stored copies: the writers and the document come from one table of
// record descriptions, and neither may move when that table is reshaped.
// VELBRA_UPDATE_GOLDEN=1 rewrites the stored copies after a deliberate change.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "bootstrap/input/typing_report_json.hpp"
#include "fakes/unused_runtime.hpp"
#include "infra/input/pad_slot_json.hpp"
#include "infra/mappers/registry/mapper_event_table.hpp"
#include "logic/cartridges/cartridge_manager.hpp"
#include "logic/input/local_input_service.hpp"
#include "logic/media/media_event_table.hpp"
#include "logic/runtime/runtime_codecs.hpp"
#include "platform/request_router.hpp"
#include "recording_sinks.hpp"
#include "requests/api/openrpc_document.hpp"
#include "logic/cartridges/cartridge_record_table.hpp"
#include "requests/cartridges/cartridge_record_table.hpp"
#include "requests/cartridges/cartridge_requests.hpp"
#include "infra/debug/debug_record_table.hpp"
#include "requests/debug/debug_record_table.hpp"
#include "logic/devices/device_record_table.hpp"
#include "logic/filemanager/file_manager_event_table.hpp"
#include "requests/filemanager/file_manager_record_table.hpp"
#include "requests/input/input_requests.hpp"
#include "logic/inspector/inspector_event_table.hpp"
#include "requests/inspector/inspector_record_table.hpp"
#include "logic/machines/machine_event_table.hpp"
#include "requests/machines/machine_record_table.hpp"
#include "requests/mappers/mapper_record_table.hpp"
#include "requests/output/output_record_table.hpp"
#include "requests/output/output_requests.hpp"
#include "requests/preferences/preference_record_table.hpp"
#include "requests/system/system_requests.hpp"
#include "shared/json_text.hpp"
#include "scripted_input.hpp"
#include "stored_copy.hpp"

namespace requests_reply_snapshot_test {
namespace {

using nlohmann::json;
namespace inspector = velbra::requests::inspector;
namespace records = velbra::contracts::inspector;

using velbra::test::expectStored;

using Rows = std::vector<std::pair<std::string, std::function<json()>>>;

// One line a row: its name, a tab, the written JSON text.
std::string render(const Rows& rows) {
  std::string text;
  for (const auto& [name, write] : rows) {
    json shown = write();
    // Binary members have no text form: their bytes are listed instead.
    for (auto& [key, value] : shown.items()) {
      if (value.is_binary()) value = json{{"binary", value.get_binary()}};
    }
    text += name + "\t" + velbra::shared::jsonText(shown) + "\n";
  }
  return text;
}

TEST(ReplySnapshot, OpenRpcDocument) {
  expectStored("openrpc.json", velbra::requests::api::openRpcText());
}

// Each writer once with every optional field set and once with none, lists of two entries.
TEST(ReplySnapshot, InspectorWriters) {
  const inspector::InspectorRecordTable& t = inspector::inspectorRecords();
  const records::InspectorStateField a{"a", 0x42, "累加器"};
  const records::InspectorStateField flags{"p", 0x24, {}};
  const records::InspectorModuleState cpu{"cpu", true, {a, flags}};
  const records::InspectorModuleState ppu{"ppu", false, {}};
  const records::InspectorBreakpoint plain{1, "execute", 0xC000, 0xC000, 0, true, {}};
  const records::InspectorBreakpoint conditional{2, "write", 0x2000, 0x2007, 5, false, "a == $40"};
  const records::InspectorWatchedValue watch{"cpu.a", 66};
  const records::InspectorCallFrame frame{"jsr", 0xC010, 0xC100, 0xC012, 0xFB};
  const records::InspectorProfileEntry entry{"root", 0, 1, 29780, 120};
  const records::InspectorDebugEvent event{12, -1, 340, "write", 0x2006, 0x3F, 0xC123, 89342};
  const records::InspectorDisassembledInstruction lda{0xC000, "A9 42", "LDA #$42", false};
  const records::InspectorDisassembledInstruction slo{0xC002, "07 10", "SLO $10", true};
  const records::InspectorMemorySpaceInfo space{"cpu", "CPU 总线", 65536, true};
  const records::InspectorAddressInfo mapped{"ram", "board.ram", 0x10, "内存"};
  const records::InspectorAddressInfo unmapped{"none", {}, {}, "未映射"};

  const Rows rows = {
      {"addressInfo", [&] { return t.addressInfo.write(mapped); }},
      {"addressInfo unset", [&] { return t.addressInfo.write(unmapped); }},
      {"breakpoint", [&] { return t.breakpoint.write(conditional); }},
      {"breakpoint unset", [&] { return t.breakpoint.write(plain); }},
      {"callFrame", [&] { return t.callFrame.write(frame); }},
      {"debugEvent", [&] { return t.debugEvent.write(event); }},
      {"disassembledInstruction", [&] { return t.disassembledInstruction.write(slo); }},
      {"memorySpaceInfo", [&] { return t.memorySpaceInfo.write(space); }},
      {"moduleState", [&] { return t.moduleState.write(cpu); }},
      {"moduleState empty", [&] { return t.moduleState.write(ppu); }},
      {"stateField", [&] { return t.stateField.write(a); }},
      {"stateField unset", [&] { return t.stateField.write(flags); }},
      {"profileEntry", [&] { return t.profileEntry.write(entry); }},
      {"watchedValue", [&] { return t.watchedValue.write(watch); }},
      {"listSpaces",
       [&] {
         return t.listSpaces.write({{space, space}});
       }},
      {"listSpaces empty", [&] { return t.listSpaces.write({}); }},
      {"readMemory",
       [&] {
         return t.readMemory.write({"cpu", 0x8000, 3, {{0xA9, 0, 0x60}}});
       }},
      {"readMemory unset",
       [&] {
         return t.readMemory.write({"cpu", 0x8000, 3, {}});
       }},
      {"writeMemory",
       [&] {
         return t.writeMemory.write({"ppu", 0x3F00, 32});
       }},
      {"resolve", [&] { return t.resolve.write({mapped}); }},
      {"getState",
       [&] {
         return t.getState.write({{cpu, ppu}});
       }},
      {"snapshot",
       [&] {
         return t.snapshot.write({123456, {cpu}, {plain, conditional}, {watch, watch}});
       }},
      {"snapshot empty", [&] { return t.snapshot.write({}); }},
      {"setState", [&] { return t.setState.write({cpu}); }},
      {"watch", [&] { return t.watch.write({watch}); }},
      {"disassemble",
       [&] {
         return t.disassemble.write({{lda, slo}});
       }},
      {"cdlStart", [&] { return t.cdlStart.write({32768}); }},
      {"cdlStop",
       [&] {
         return t.cdlStop.write({32768, 1200, 300});
       }},
      {"cdlSave",
       [&] {
         return t.cdlSave.write({"prg.cdl", 32768, 1200, 300});
       }},
      {"traceStart", [&] { return t.traceStart.write({7}); }},
      {"traceStop",
       [&] {
         return t.traceStop.write({"trace.log", 100000, true});
       }},
      {"traceRead",
       [&] {
         return t.traceRead.write({10, 500, 3, false, {"C000 A9 42", "C002 07 10"}});
       }},
      {"addBreakpoint", [&] { return t.addBreakpoint.write({conditional}); }},
      {"listBreakpoints",
       [&] {
         return t.listBreakpoints.write({{plain, conditional}});
       }},
      {"clearBreakpoints", [&] { return t.clearBreakpoints.write({2}); }},
      {"callStack",
       [&] {
         return t.callStack.write({{frame, frame}});
       }},
      {"profilerGet",
       [&] {
         return t.profilerGet.write({true, 59560, {entry, entry}});
       }},
      {"eventsGet",
       [&] {
         return t.eventsGet.write({true, 12, 4, {event, event}});
       }},
      {"getPalette",
       [&] {
         return t.getPalette.write({64, {{1, 2, 3, 255}}});
       }},
      {"getPalette unset",
       [&] {
         return t.getPalette.write({64, {}});
       }},
      {"stateChanged",
       [&] {
         return velbra::logic::inspector::inspectorEvents().stateChanged.write({"cpu.a", 1, 2, 99});
       }},
  };
  expectStored("inspector_replies.txt", render(rows));
}

TEST(ReplySnapshot, MachineWriters) {
  namespace machines = velbra::requests::machines;
  namespace m = velbra::contracts::machines;
  const m::RomFile rom{"apple2e.rom", 16384, "Apple IIe (增强)"};
  const m::MachineInfo withRom{"apple2e", "Apple IIe", true,  true,  rom, 7,
                               true,      true,        false, false, true};
  const m::MachineInfo bare{"fc", "红白机", false, true, {}, 0, false, false, false, false, false};
  const m::RomVersion version{"apple2e.rom", 16384, "Apple IIe", true};
  const m::RomSkipped skipped{"x.bin", "unrecognized"};
  const Rows rows = {
      {"machineInfo", [&] { return machines::machineRecords().machineInfo.write(withRom); }},
      {"machineInfo unset", [&] { return machines::machineRecords().machineInfo.write(bare); }},
      {"romFile", [&] { return machines::machineRecords().romFile.write(rom); }},
      {"romVersion", [&] { return machines::machineRecords().romVersion.write(version); }},
      {"romSkipped", [&] { return machines::machineRecords().romSkipped.write(skipped); }},
      {"boot",
       [&] {
         return machines::machineRecords().boot.write({withRom, {}});
       }},
      {"setRom", [&] { return machines::machineRecords().setRom.write({bare}); }},
      {"list",
       [&] {
         return machines::machineRecords().list.write({{withRom, bare}});
       }},
      {"list empty", [&] { return machines::machineRecords().list.write({}); }},
      {"listRoms",
       [&] {
         return machines::machineRecords().listRoms.write({{version, version}});
       }},
      {"setRoms",
       [&] {
         return machines::machineRecords().setRoms.write({{withRom}, 3, {skipped, skipped}});
       }},
      {"setRoms empty", [&] { return machines::machineRecords().setRoms.write({}); }},
      {"changed",
       [&] { return velbra::logic::machines::machineEvents().changed.write({"apple2e"}); }},
  };
  expectStored("machine_replies.txt", render(rows));
}

TEST(ReplySnapshot, MediaWriters) {
  namespace media = velbra::requests::media;
  namespace m = velbra::contracts::media;
  const m::FloppyFaults faults{true, false, true, false, {3, 17}};
  const m::FloppyStatus disk{1, true, "dos33.dsk", true, false, 143360, 17, true, faults};
  const m::FloppyStatus empty{0, false, {}, false, false, 0, 0, false, {}};
  const m::PrinterStatus printing{"printing",     true,    2,     "page-002.png",
                                  "/home/u/打印", "pins9", "wide"};
  const m::PrinterStatus idle{"idle", false, 0, {}, "/tmp", "none", "narrow"};
  const m::TapePhysicalStatus deck{true, "Line In", "Speakers", true, false, true, 12.5};
  const m::TapeStatus tape{true, true, "game.wav", "playing", 3.25, 180.0, true, 9, deck};
  const m::TapeStatus noTape{false, false, {}, "stopped", 0.0, 0.0, false, 0, {}};
  const m::TapeTimeline timeline{
      9, "ready", 1.0, 180.0, 0.5, {0, 55, 100}, {{0.0, 1.5}, {90.0, 91.25}}};
  const Rows rows = {
      {"floppyInsert", [&] { return media::mediaRecords().floppyResult.write({disk}); }},
      {"floppyStatus",
       [&] {
         return media::mediaRecords().floppyStatusResult.write({{disk, empty}});
       }},
      {"floppyStatus empty", [&] { return media::mediaRecords().floppyStatusResult.write({{}}); }},
      {"printerStatus", [&] { return media::mediaRecords().printerResult.write({printing}); }},
      {"tapeLoad", [&] { return media::mediaRecords().tapeResult.write({tape}); }},
      {"tapeTimeline", [&] { return media::mediaRecords().tapeTimelineResult.write({timeline}); }},
      {"tapeTimeline empty", [&] { return media::mediaRecords().tapeTimelineResult.write({{}}); }},
      {"floppyStatusRecord", [&] { return media::mediaRecords().floppyStatus.write(disk); }},
      {"floppyStatusRecord unset", [&] { return media::mediaRecords().floppyStatus.write(empty); }},
      {"floppyFaults", [&] { return media::mediaRecords().floppyFaults.write(faults); }},
      {"printerStatusRecord", [&] { return media::mediaRecords().printerStatus.write(printing); }},
      {"printerStatusRecord unset",
       [&] { return media::mediaRecords().printerStatus.write(idle); }},
      {"tapeStatus", [&] { return media::mediaRecords().tapeStatus.write(tape); }},
      {"tapeStatus unset", [&] { return media::mediaRecords().tapeStatus.write(noTape); }},
      {"tapePhysicalStatus", [&] { return media::mediaRecords().tapePhysicalStatus.write(deck); }},
      {"tapePhysicalStatus unset",
       [&] { return media::mediaRecords().tapePhysicalStatus.write({}); }},
      {"tapeBlank",
       [&] {
         return media::mediaRecords().tapeBlank.write({1.0, 2.0});
       }},
      {"tapeTimelineRecord", [&] { return media::mediaRecords().tapeTimeline.write(timeline); }},
      {"changed",
       [&] {
         return velbra::logic::media::mediaEvents().changed.write({"floppy", 1});
       }},
      {"floppySaveFailed",
       [&] {
         return velbra::logic::media::mediaEvents().floppySaveFailed.write({1, "磁盘已满"});
       }},
      {"printFailed",
       [&] { return velbra::logic::media::mediaEvents().printFailed.write({"无法写入"}); }},
      {"printed",
       [&] {
         return velbra::logic::media::mediaEvents().printed.write({"page-001.png", 1, true});
       }},
      {"tapeAnalyzed", [&] { return velbra::logic::media::mediaEvents().tapeAnalyzed.write({9}); }},
      {"tapeRecordingFull",
       [&] {
         return velbra::logic::media::mediaEvents().tapeRecordingFull.write(
             {"full.wav", "录音已满"});
       }},
  };
  expectStored("media_replies.txt", render(rows));
}

TEST(ReplySnapshot, FileManagerWriters) {
  namespace fm = velbra::requests::filemanager;
  namespace f = velbra::contracts::filemanager;
  const f::FileSystemInfo dos{"appledos33", "DOS 3.3", true, false, 16};
  const f::FileSystemInfo fat{"fat12", "FAT12", false, true, 0};
  const f::EntryInfo hello{"HELLO", false, "A", 512, true, "2026-12-18 08:00", true};
  const f::EntryInfo folder{"GAMES", true, "", 0, false, "", false};
  const f::ImageNode node{"disks/dos33.dsk", "dos33.dsk", false, "floppy", 143360, "DOS 3.3"};
  const f::BlankKind kind{"appledos33", "Apple DOS 3.3", "dsk"};
  const f::ExportItem item{{"HELLO.txt", "SUB"}, false, "SGVsbG8="};
  const f::ImportOutcome refused{"big.bin", false, "空间不足"};
  const Rows rows = {
      {"blankKind", [&] { return fm::fileManagerRecords().blankKind.write(kind); }},
      {"entryInfo", [&] { return fm::fileManagerRecords().entryInfo.write(hello); }},
      {"exportItem", [&] { return fm::fileManagerRecords().exportItem.write(item); }},
      {"fileSystemInfo", [&] { return fm::fileManagerRecords().fileSystemInfo.write(dos); }},
      {"fileSystemInfo no sectors",
       [&] { return fm::fileManagerRecords().fileSystemInfo.write(fat); }},
      {"imageNode", [&] { return fm::fileManagerRecords().imageNode.write(node); }},
      {"importOutcome", [&] { return fm::fileManagerRecords().importOutcome.write(refused); }},
      {"list",
       [&] {
         return fm::fileManagerRecords().list.write(
             {dos, 143360, 4096, {hello, folder}, 1, "写保护", 2});
       }},
      {"list unset",
       [&] {
         return fm::fileManagerRecords().list.write({fat, 0, 0, {}, {}, {}, 0});
       }},
      {"tree",
       [&] {
         return fm::fileManagerRecords().tree.write({"/home/u/媒体", true, {node, node}});
       }},
      {"tree unset", [&] { return fm::fileManagerRecords().tree.write({}); }},
      {"setRoot", [&] { return fm::fileManagerRecords().setRoot.write({true}); }},
      {"blankKinds",
       [&] {
         return fm::fileManagerRecords().blankKinds.write({{kind, kind}});
       }},
      {"importFiles",
       [&] {
         return fm::fileManagerRecords().importFiles.write({{refused, {"a.txt", true, ""}}});
       }},
      {"moveItems",
       [&] {
         return fm::fileManagerRecords().moveItems.write({{"a/b", "c"}});
       }},
      {"moveItems empty", [&] { return fm::fileManagerRecords().moveItems.write({}); }},
      {"createImage", [&] { return fm::fileManagerRecords().createImage.write({"new.dsk"}); }},
      {"readEntries",
       [&] {
         return fm::fileManagerRecords().readEntries.write({{item, {{"SUB"}, true, ""}}});
       }},
      {"undo", [&] { return fm::fileManagerRecords().undo.write({"改名"}); }},
      {"imageChanged",
       [&] {
         return velbra::logic::filemanager::fileManagerEvents().imageChanged.write(
             {"disks/dos33.dsk"});
       }},
  };
  expectStored("file_manager_replies.txt", render(rows));
}

TEST(ReplySnapshot, DeviceWriters) {
  namespace d = velbra::contracts::devices;
  const auto& t = velbra::logic::devices::deviceRecords();
  const d::AudioEndpoint mic{"alsa_input.usb-1", "USB 麦克风"};
  const d::AudioEndpoint speakers{"alsa_output.pci-0", "扬声器"};
  const d::AudioDevice present{"alsa_input.usb-1", "USB 麦克风", true, true, {}};
  const d::AudioDevice gone{"bt-0", "耳机", false, false, "已断开"};
  const d::TapeAttachment physical{"physical", mic, speakers, true, false};
  const d::TapeAttachment virtualDeck{"virtual", {}, {}, false, false};
  const Rows rows = {
      {"list",
       [&] {
         return t.list.write({{present, gone}});
       }},
      {"list empty", [&] { return t.list.write({}); }},
      {"audioDevices", [&] { return json::array({t.audioDevice.write(gone)}); }},
      {"audioDevice", [&] { return t.audioDevice.write(gone); }},
      {"audioDevice unset", [&] { return t.audioDevice.write(present); }},
      {"getAttachments", [&] { return t.attachments.write({physical}); }},
      {"tapeAttachment unset", [&] { return t.tapeAttachment.write(virtualDeck); }},
      {"tapeAttachmentSetting",
       [&] {
         return t.tapeAttachmentSetting.write({"physical", mic, speakers});
       }},
      {"tapeAttachmentSetting unset",
       [&] {
         return t.tapeAttachmentSetting.write({"virtual", {}, {}});
       }},
      {"deviceRef", [&] { return t.audioEndpoint.write(speakers); }},
  };
  expectStored("device_replies.txt", render(rows));
}

TEST(ReplySnapshot, DebugWriters) {
  namespace debug = velbra::requests::debug;
  namespace d = velbra::contracts::debug;
  const d::DebugConnection first{1, "probe", "2026-12-18T07:00:00Z"};
  const d::DebugConnection second{2, "mcp", "2026-12-18T07:01:30Z"};
  const Rows rows = {
      {"hello",
       [&] {
         return velbra::infra::debug::debugRecords().hello.write({1, "0.9.0", "0.9.1", 3});
       }},
      {"status",
       [&] {
         return velbra::infra::debug::debugRecords().status.write(
             {true, false, 0, "端口被占用", {first, second}});
       }},
      {"status unset",
       [&] {
         return velbra::infra::debug::debugRecords().status.write({true, true, 5688, {}, {}});
       }},
      {"connections",
       [&] {
         return json::array({velbra::infra::debug::debugRecords().connection.write(second)});
       }},
      {"connection", [&] { return velbra::infra::debug::debugRecords().connection.write(first); }},
      {"statusChanged",
       [&] {
         return velbra::infra::debug::debugRecords().statusChanged.write({true, true, 5688, 2});
       }},
  };
  expectStored("debug_replies.txt", render(rows));
}

TEST(ReplySnapshot, CartridgeWriters) {
  namespace cartridges = velbra::requests::cartridges;
  namespace c = velbra::contracts::cartridges;
  const c::CartridgeHeader header{"roms/smb.nes", 4,    0,          32768,     8192,
                                  "vertical",     true, "3337EC46", "D445F698"};
  const c::HeaderMatch match{"builtin.mmc3", "MMC3", "1.0.0", "fc", {"zapper", "pad"}};
  const c::MatchFailure failure{"mappers.noMatch", "没有插件认得 mapper 4"};
  const Rows rows = {
      {"loadedCartridge",
       [&] { return velbra::logic::cartridges::cartridgeRecords().loaded.write({}); }},
      {"parseHeader",
       [&] {
         return velbra::logic::cartridges::cartridgeRecords().parseHeader.write(
             {header, match, failure});
       }},
      {"parseHeader unset",
       [&] {
         return velbra::logic::cartridges::cartridgeRecords().parseHeader.write({header, {}, {}});
       }},
      {"cartridgeHeader",
       [&] { return velbra::logic::cartridges::cartridgeRecords().header.write(header); }},
      {"headerMatch",
       [&] { return velbra::logic::cartridges::cartridgeRecords().match.write(match); }},
      {"headerMatch no devices",
       [&] {
         return velbra::logic::cartridges::cartridgeRecords().match.write({"a", "b", "c", "d", {}});
       }},
      {"matchFailure",
       [&] { return velbra::logic::cartridges::cartridgeRecords().failure.write(failure); }},
      {"eject", [&] { return velbra::logic::cartridges::cartridgeRecords().eject.write({}); }},
      {"info", [&] { return velbra::logic::cartridges::cartridgeRecords().info.write({{}}); }},
  };
  expectStored("cartridge_replies.txt", render(rows));
}

// A slot the cartridges requests fill and empty; an eject with failures set leaves them for the
// report, as a battery save that fails to write back does.
class SlotRuntime final : public velbra::testsupport::UnusedRuntime {
 public:
  std::optional<velbra::contracts::runtime::CartridgeSummary> cartridge() const override {
    return inserted;
  }
  velbra::contracts::runtime::CartridgeInsertionResult insertCartridge(
      velbra::contracts::runtime::CartridgeInsertion insertion) override {
    velbra::contracts::runtime::CartridgeSummary summary;
    summary.path = insertion.path;
    summary.mapper = 4;
    summary.crc32Prg = "0012ABCD";
    summary.crc32All = "FFFFFFFF";
    summary.pluginId = "builtin.mmc3";
    summary.devices = {"pad"};
    summary.storage = {{"wram", "ram", 8192, true}};
    inserted = summary;
    return {summary, {"on", "running"}};
  }
  velbra::contracts::runtime::RuntimeState ejectCartridge() override {
    inserted.reset();
    pending = std::exchange(failures, {});
    return {"on", "paused"};
  }
  std::optional<velbra::contracts::runtime::CartridgeSummary> inserted;
  std::vector<std::string> failures;
  std::vector<std::string> pending;
};

class PendingFailures final : public velbra::contracts::cartridges::BatterySaveReport {
 public:
  explicit PendingFailures(std::shared_ptr<SlotRuntime> runtime) : runtime_(std::move(runtime)) {}
  std::vector<std::string> takeWriteFailures() override {
    return std::exchange(runtime_->pending, {});
  }

 private:
  std::shared_ptr<SlotRuntime> runtime_;
};

class NoFile final : public velbra::contracts::cartridges::CartridgeFileReader {
 public:
  std::vector<std::uint8_t> read(std::string_view) override { return {}; }
};

class AnyCartridge final : public velbra::contracts::cartridges::CartridgeLoader {
 public:
  velbra::contracts::cartridges::MatchedCartridge load(
      velbra::contracts::cartridges::ByteView) override {
    return {};
  }
  velbra::contracts::mappers::CartridgeImage parseHeader(
      velbra::contracts::cartridges::ByteView) override {
    return {};
  }
  velbra::contracts::mappers::PluginMatch match(
      const velbra::contracts::mappers::CartridgeImage&) override {
    return {};
  }
  std::unique_ptr<velbra::contracts::mappers::MapperCartridge> createMapper(
      const velbra::contracts::cartridges::MatchedCartridge&,
      velbra::contracts::hardware::IrqOutput&,
      velbra::contracts::hardware::CartridgeHost&) override {
    return nullptr;
  }
};

// The replies as the requests give them, with the eject's warnings, and the event a load sends.
TEST(ReplySnapshot, CartridgeRequests) {
  const auto runtime = std::make_shared<SlotRuntime>();
  const auto events = std::make_shared<velbra::testsupport::RecordingEvents>();
  const auto manager = std::make_shared<velbra::logic::cartridges::CartridgeManager>(
      std::make_shared<NoFile>(), std::make_shared<AnyCartridge>(), runtime, events);
  velbra::platform::RequestRouter router;
  velbra::requests::cartridges::addCartridgeRequests(router, manager,
                                                     std::make_shared<PendingFailures>(runtime));
  velbra::platform::RequestRouter withoutReport;
  velbra::requests::cartridges::addCartridgeRequests(withoutReport, manager);
  const auto call = [&](const std::string& method, const json& params) {
    return router.dispatch(method, params, velbra::platform::CancellationToken());
  };
  const Rows rows = {
      {"load",
       [&] {
         return call("cartridges.load", {{"path", "/游戏/smb3.nes"}});
       }},
      {"loaded", [&] { return events->events().back().payload; }},
      {"info", [&] { return call("cartridges.info", json::object()); }},
      {"eject", [&] { return call("cartridges.eject", json::object()); }},
      {"eject with warnings",
       [&] {
         runtime->failures = {"卡带存档没能写入 FFFFFFFF.sav", "第二条"};
         return call("cartridges.eject", json::object());
       }},
      {"eject without report",
       [&] {
         runtime->failures = {"没人报告"};
         return withoutReport.dispatch("cartridges.eject", json::object(),
                                       velbra::platform::CancellationToken());
       }},
  };
  expectStored("cartridge_requests.txt", render(rows));
}

TEST(ReplySnapshot, MapperWriters) {
  namespace mappers = velbra::requests::mappers;
  namespace mp = velbra::contracts::mappers;
  const mp::MapperMatchRule rule{4, 1, 32768, 8192, "3337EC46", "D445F698"};
  const mp::MapperMatchRule bareRule{0, {}, {}, {}, {}, {}};
  const mp::MapperSummary summary{"mmc3", "MMC3",  "1.2.0",          "Velbra",  "任天堂 MMC3",
                                  {"fc"}, {"pad"}, {rule, bareRule}, "bundled", true};
  const mp::MapperSummary bareSummary{"dev", "Dev", "0.1.0", "me",          {},
                                      {},    {},    {},      "development", false};
  const mp::MapperStorageInfo rom{"prg", "rom", "file.prg", {}, false, {}};
  const mp::MapperStorageInfo ram{"wram", "ram", {}, 8192, true, 2048};
  const mp::MapperWindowInfo window{"prg0", "cpu", "$8000-$BFFF", "prg", 16384, "first", "r"};
  const mp::MapperRegisterInfo reg{"cpu", "$8000-$9FFF", false, true};
  const mp::MapperStateInfo state{"bank", 6, "当前的 PRG 页"};
  const mp::MapperSettingInfo choice{
      "mode",           "模式",   "choice",
      std::string("a"), "选一个", std::vector<mp::MapperSettingOption>{{"a", "甲"}, {"b", "乙"}}};
  const mp::MapperSettingInfo toggle{"fast", "快速", "switch", true, {}, {}};
  const mp::MapperDetail detail{summary, {rom, ram}, {window},        "vertical",
                                {reg},   {state},    {choice, toggle}};
  const Rows rows = {
      {"list",
       [&] {
         return mappers::mapperRecords().list.write({{summary, bareSummary}, {}});
       }},
      {"list with failures",
       [&] {
         return mappers::mapperRecords().list.write(
             {{summary}, {{"broken", "mappers.invalidPackage", "缺少 main.js"}}});
       }},
      {"list empty", [&] { return mappers::mapperRecords().list.write({}); }},
      {"info", [&] { return mappers::mapperRecords().info.write({detail}); }},
      {"info empty", [&] { return mappers::mapperRecords().info.write({}); }},
      {"install", [&] { return mappers::mapperRecords().install.write({bareSummary}); }},
      {"summary", [&] { return mappers::mapperRecords().summary.write(summary); }},
      {"matchRule", [&] { return mappers::mapperRecords().matchRule.write(rule); }},
      {"matchRule unset", [&] { return mappers::mapperRecords().matchRule.write(bareRule); }},
      {"storage", [&] { return mappers::mapperRecords().storage.write(rom); }},
      {"storage ram", [&] { return mappers::mapperRecords().storage.write(ram); }},
      {"window", [&] { return mappers::mapperRecords().window.write(window); }},
      {"register", [&] { return mappers::mapperRecords().registerInfo.write(reg); }},
      {"state", [&] { return mappers::mapperRecords().state.write(state); }},
      {"setting choice", [&] { return mappers::mapperRecords().setting.write(choice); }},
      {"setting switch", [&] { return mappers::mapperRecords().setting.write(toggle); }},
      {"settingOption",
       [&] {
         return mappers::mapperRecords().settingOption.write({"b", "乙"});
       }},
      {"changed", [&] { return velbra::infra::mappers::mapperEvents().changed.write({"mmc3"}); }},
      {"changed all", [&] { return velbra::infra::mappers::mapperEvents().changed.write({}); }},
  };
  expectStored("mapper_replies.txt", render(rows));
}

// Answers the mode it would set, as the service does.
class ModeOutput final : public velbra::contracts::output::OutputService {
 public:
  velbra::contracts::output::OutputSetVolumeResult setVolume(
      const velbra::contracts::output::OutputSetVolumeParams&) override {
    return {};
  }
  velbra::contracts::output::OutputSetVolumeResult volume() override { return {}; }
  std::string setAudioMode(const std::string& mode) override {
    return mode == "fast" ? mode : "real";
  }
};

TEST(ReplySnapshot, OutputWriters) {
  namespace output = velbra::requests::output;
  namespace o = velbra::contracts::output;
  // The writers replace whatever the result held.
  const auto written = [](auto write) {
    json result = {{"stale", true}};
    write(result);
    return result;
  };
  const o::OutputScreenshotResult saved{"png", 256, 240, 1234, "/tmp/debug/shot.png", {}};
  const o::OutputScreenshotResult sent{"rgba", 2, 1, 8, {}, {{1, 2, 3, 255, 4, 5, 6, 255}}};
  const Rows rows = {
      {"screenshot file",
       [&] {
         return written([&](json& r) { r = output::outputRecords().screenshot.write(saved); });
       }},
      {"screenshot data",
       [&] {
         return written([&](json& r) { r = output::outputRecords().screenshot.write(sent); });
       }},
      {"setAudioMode",
       [&] {
         return written([&](json& r) { r = output::outputRecords().setAudioMode.write({"fast"}); });
       }},
      {"setVolume",
       [&] {
         return written([&](json& r) { r = output::outputRecords().setVolume.write({35, true}); });
       }},
      {"setAudioMode request",
       [&] {
         velbra::platform::RequestRouter router;
         output::addOutputRequests(router, std::make_shared<ModeOutput>(), nullptr);
         return router.dispatch("output.setAudioMode", {{"mode", "real"}},
                                velbra::platform::CancellationToken());
       }},
  };
  expectStored("output_replies.txt", render(rows));
}

TEST(ReplySnapshot, PreferenceWriters) {
  namespace preferences = velbra::requests::preferences;
  namespace pr = velbra::contracts::preferences;
  const auto written = [](auto write) {
    json result = {{"stale", true}};
    write(result);
    return result;
  };
  pr::PreferenceSetting choice;
  choice.id = "video.filter";
  choice.group = "video";
  choice.label = "滤镜";
  choice.description = "画面的滤镜";
  choice.kind = "choice";
  choice.options = std::vector<pr::PreferenceOption>{{"none", "无"}, {"crt", "显像管"}};
  choice.defaultValue = "none";
  choice.value = "crt";
  pr::PreferenceSetting number;
  number.id = "audio.latency";
  number.group = "audio";
  number.label = "延迟";
  number.kind = "integer";
  number.minimum = 10;
  number.maximum = 200;
  number.hidden = true;
  number.defaultValue = 40;
  number.value = 60;
  pr::PreferenceSetting folder;
  folder.id = "paths.media";
  folder.kind = "text";
  folder.maxLength = 4096;
  folder.picker = "directory";
  folder.defaultValue = "";
  folder.value = "/home/u/媒体";
  const Rows rows = {
      {"group",
       [&] {
         return preferences::preferenceRecords().group.write({"video", "画面"});
       }},
      {"setting choice",
       [&] {
         return written(
             [&](json& r) { r = preferences::preferenceRecords().setting.write(choice); });
       }},
      {"setting integer",
       [&] {
         return written(
             [&](json& r) { r = preferences::preferenceRecords().setting.write(number); });
       }},
      {"setting text",
       [&] {
         return written(
             [&](json& r) { r = preferences::preferenceRecords().setting.write(folder); });
       }},
      {"list",
       [&] {
         return written([&](json& r) {
           r = preferences::preferenceRecords().list.write({{{"video", "画面"}}, {choice, number}});
         });
       }},
      {"list empty",
       [&] {
         return written([&](json& r) { r = preferences::preferenceRecords().list.write({}); });
       }},
      {"set",
       [&] {
         return written([&](json& r) {
           r = preferences::preferenceRecords().set.write({"audio.muted", true});
         });
       }},
  };
  expectStored("preference_replies.txt", render(rows));
}

TEST(ReplySnapshot, SystemWriters) {
  const Rows rows = {
      {"version",
       [] {
         return velbra::requests::system::writeVersionResult({"1.4.0", "0.9.1"});
       }},
  };
  expectStored("system_replies.txt", render(rows));
}

TEST(ReplySnapshot, RuntimeWriters) {
  namespace rt = velbra::logic::runtime;
  namespace r = velbra::contracts::runtime;
  const r::RuntimeState off{};
  const r::RuntimeState running{"on", "running"};
  const r::CartridgeStorage prg{"prg", "rom", 32768, false};
  const r::CartridgeStorage wram{"wram", "ram", 8192, true};
  r::CartridgeSummary summary;
  summary.path = "/游戏/smb3.nes";
  summary.mapper = 4;
  summary.variant = 1;
  summary.prgSize = 262144;
  summary.chrSize = 131072;
  summary.mirroring = "vertical";
  summary.battery = true;
  summary.crc32Prg = "0012ABCD";
  summary.crc32All = "FFFFFFFF";
  summary.pluginId = "builtin.mmc3";
  summary.pluginName = "MMC3";
  summary.pluginVersion = "1.2.0";
  summary.host = "fc";
  summary.devices = {"mouse", "printer"};
  summary.storage = {prg, wram};
  r::RuntimeStatus full;
  full.power = "on";
  full.mode = "running";
  full.machine = "fc";
  full.romLabel = "v2";
  full.cartridge = summary;
  full.frame = 3600;
  full.cycles = 107374182;
  full.halted = true;
  full.speed = 250;
  full.maxSpeed = true;
  full.mouse = true;
  full.keyboard = true;
  full.colorSwitch = true;
  full.colorSwitchOn = false;
  full.padOccupants = {{0, "mouse"}, {1, "printer"}};
  rt::BreakpointEvent execute;
  execute.id = 3;
  execute.kind = "execute";
  execute.address = 0xC000;
  execute.pc = 0xC000;
  execute.a = 0x42;
  execute.x = 1;
  execute.y = 2;
  execute.sp = 0xFD;
  execute.status = 0x24;
  rt::BreakpointEvent write = execute;
  write.kind = "write";
  write.address = 0x2006;
  write.value = 0;
  const Rows rows = {
      {"runtimeState", [&] { return rt::writeRuntimeState(running); }},
      {"state", [&] { return rt::writeStateResult(off); }},
      {"status", [&] { return rt::writeStatusResult(full); }},
      {"status unset", [&] { return rt::writeStatusResult({}); }},
      {"cartridgeSummary", [&] { return rt::writeCartridgeSummary(summary); }},
      {"cartridgeSummary empty", [&] { return rt::writeCartridgeSummary({}); }},
      {"cartridgeStorage", [&] { return rt::writeCartridgeStorage(wram); }},
      {"padOccupant",
       [&] {
         return rt::writePadOccupant({1, "printer"});
       }},
      {"run",
       [&] {
         return rt::writeRunResult({running, 2, 59561, 20000, "breakpoint"});
       }},
      {"run unset",
       [&] {
         return rt::writeRunResult({off, 0, 0, {}, {}});
       }},
      {"step",
       [&] {
         return rt::writeStepResult({1, 2, 0, 0xC001, {"on", "paused"}});
       }},
      {"setSpeed",
       [&] {
         return rt::writeSetSpeedResult({250, true});
       }},
      {"setColorSwitch", [&] { return rt::writeSetColorSwitchResult(true); }},
      {"setFrameEvents", [&] { return rt::writeSetFrameEventsResult(60); }},
      {"stateChanged",
       [&] {
         return rt::writeStateChanged({running, "resume"});
       }},
      {"frame",
       [&] {
         return rt::writeFrameEvent({120, 3574440, 0x8004});
       }},
      {"runFinished",
       [&] {
         return rt::writeRunFinished({10, 297800, "completed"});
       }},
      {"breakpointHit", [&] { return rt::writeBreakpointHit(write); }},
      {"breakpointHit no value", [&] { return rt::writeBreakpointHit(execute); }},
      {"error",
       [&] {
         return rt::writeRuntimeError({"mappers", "mappers.scriptError", "脚本出错"});
       }},
  };
  expectStored("runtime_replies.txt", render(rows));
}

class KeyboardRuntime final : public velbra::testsupport::UnusedRuntime {
 public:
  void setFamilyKeyboard(bool) override {}
};

TEST(ReplySnapshot, InputWriters) {
  namespace in = velbra::contracts::input;
  const auto input = std::make_shared<velbra::test::ScriptedInput>();
  velbra::platform::RequestRouter router;
  velbra::requests::input::addInputRequests(router, input, nullptr);
  const auto call = [&](const std::string& method, const json& params) {
    return router.dispatch(method, params, velbra::platform::CancellationToken());
  };
  // The event comes from the service the program uses.
  const auto events = std::make_shared<velbra::testsupport::RecordingEvents>();
  velbra::logic::input::LocalInputService local(std::make_shared<KeyboardRuntime>(), events,
                                                nullptr);
  const auto keyboardEvent = [&](bool connected) {
    local.setFamilyKeyboard(connected);
    return events->events().back().payload;
  };
  const in::PadSlot keysOnly{{{"a", "KeyX"}, {"start", "Enter"}}, {}};
  const in::PadSlot withPad{
      {{"up", "ArrowUp"}},
      in::PadGamepadAssignment{
          "Xbox 手柄", 1, {{"a", "button", 0, {}}, {"left", "axis", 0, "negative"}}}};
  const Rows rows = {
      {"getFamilyKeyboard", [&] { return call("input.getFamilyKeyboard", json::object()); }},
      {"setFamilyKeyboard",
       [&] {
         return call("input.setFamilyKeyboard", {{"connected", true}});
       }},
      {"getFamilyKeyboard connected",
       [&] { return call("input.getFamilyKeyboard", json::object()); }},
      {"typeText refused",
       [&] {
         return call("input.typeText", {{"text", "10 PRINT"}});
       }},
      {"typeText",
       [&] {
         input->typing = true;
         return call("input.typeText", {{"text", "RUN"}});
       }},
      {"familyKeyboardChanged", [&] { return keyboardEvent(true); }},
      {"familyKeyboardChanged off", [&] { return keyboardEvent(false); }},
      {"slots",
       [&] {
         return velbra::infra::input::writeSlotsResult({keysOnly, withPad});
       }},
      {"slots empty",
       [&] {
         return velbra::infra::input::writeSlotsResult({{}, {}});
       }},
      {"padSlot", [&] { return velbra::infra::input::writePadSlot(withPad); }},
      {"typingFinished",
       [&] {
         return velbra::bootstrap::writeTypingReport({12, 1, true});
       }},
  };
  expectStored("input_replies.txt", render(rows));
}

}  // namespace
}  // namespace requests_reply_snapshot_test
