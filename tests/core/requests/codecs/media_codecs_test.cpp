#include <gtest/gtest.h>

#include <cmath>

#include "codec_cases.hpp"
#include "logic/media/media_event_table.hpp"
#include "requests/media/media_record_table.hpp"
#include "shared/schema/schema.hpp"

namespace requests_media_codecs_test {
namespace {

using namespace velbra::test;
using nlohmann::json;
namespace media = velbra::requests::media;
namespace records = velbra::contracts::media;

TEST(MediaReaders, FloppyInsertBoundsAndMessages) {
  expectCases(
      described(media::mediaRecords().floppyInsertParams),
      {
          {"drive 3", parse(R"({"drive":3,"path":"a.dsk"})"), ""},
          {"drive 4", parse(R"({"drive":4,"path":"a.dsk"})"), "params.drive 不能大于 3"},
          {"drive -1", parse(R"({"drive":-1,"path":"a.dsk"})"), "params.drive 不能小于 0"},
          {"drive 1.0", parse(R"({"drive":1.0,"path":"a.dsk"})"), ""},
          {"drive 1.5", parse(R"({"drive":1.5,"path":"a.dsk"})"), "params.drive 应为整数"},
          {"drive text", parse(R"({"drive":"1","path":"a.dsk"})"), "params.drive 应为整数"},
          {"drive null", parse(R"({"drive":null,"path":"a.dsk"})"), "params.drive 应为整数"},
          {"only drive", parse(R"({"drive":0})"), "params.path 缺少"},
          {"empty path", parse(R"({"drive":0,"path":""})"), "params.path 至少 1 个字符"},
          {"protect null", parse(R"({"drive":0,"path":"a","writeProtected":null})"), ""},
          {"extra", parse(R"({"drive":0,"path":"a","extra":1})"), "params.extra 是不认识的字段"},
          {"only extra", parse(R"({"extra":1})"), "params.extra 是不认识的字段"},
          {"capital D", parse(R"({"Drive":0,"path":"a"})"), "params.Drive 是不认识的字段"},
          {"array", parse(R"([0])"), "params 应为对象"},
          {"string", parse(R"("x")"), "params 应为对象"},
      });
  const auto record = media::mediaRecords().floppyInsertParams.read(
      parse(R"({"drive":1.0,"path":"a.dsk"})"), "params");
  EXPECT_EQ(record.drive, 1);
  EXPECT_FALSE(record.writeProtected.has_value());
}

TEST(MediaReaders, FloppyFaultAndProtect) {
  expectCases(
      described(media::mediaRecords().floppyFaultParams),
      {
          {"ejected", parse(R"({"drive":0,"fault":"ejected"})"), ""},
          {"writeProtected", parse(R"({"drive":0,"fault":"writeProtected"})"), ""},
          {"noIndex", parse(R"({"drive":0,"fault":"noIndex"})"), ""},
          {"seekFail", parse(R"({"drive":0,"fault":"seekFail"})"), ""},
          {"unresponsive", parse(R"({"drive":0,"fault":"unresponsive"})"), ""},
          {"badSector without sector", parse(R"({"drive":0,"fault":"badSector"})"), ""},
          {"clear", parse(R"({"drive":0,"fault":"clear","enabled":false})"), ""},
          {"Clear", parse(R"({"drive":0,"fault":"Clear"})"), "params.fault 的取值不在允许的范围内"},
          {"sector -1", parse(R"({"drive":0,"fault":"badSector","sector":-1})"),
           "params.sector 不能小于 0"},
          {"sector large", parse(R"({"drive":0,"fault":"badSector","sector":1e6})"), ""},
      });
  expectCases(described(media::mediaRecords().floppyWriteProtectParams),
              {
                  {"missing", parse(R"({"drive":0})"), "params.writeProtected 缺少"},
                  {"text", parse(R"({"drive":0,"writeProtected":"yes"})"),
                   "params.writeProtected 应为布尔值"},
                  {"null", parse(R"({"drive":0,"writeProtected":null})"),
                   "params.writeProtected 应为布尔值"},
              });
}

TEST(MediaReaders, PrinterAndTape) {
  expectMixedCases({
      {"model pins9", described(media::mediaRecords().printerSetModelParams),
       R"({"model":"pins9"})", ""},
      {"model PINS9", described(media::mediaRecords().printerSetModelParams),
       R"({"model":"PINS9"})", "params.model 的取值不在允许的范围内"},
      {"model missing", described(media::mediaRecords().printerSetModelParams), R"({})",
       "params.model 缺少"},
      {"paper wide", described(media::mediaRecords().printerSetPaperParams), R"({"paper":"wide"})",
       ""},
      {"paper a4", described(media::mediaRecords().printerSetPaperParams), R"({"paper":"a4"})",
       "params.paper 的取值不在允许的范围内"},
      {"seek -0.5", described(media::mediaRecords().tapeSeekParams), R"({"position":-0.5})",
       "params.position 不能小于 0.000000"},
      {"seek text", described(media::mediaRecords().tapeSeekParams), R"({"position":"1"})",
       "params.position 应为数字"},
      {"seek 1e9", described(media::mediaRecords().tapeSeekParams), R"({"position":1e9})", ""},
      {"seek 0", described(media::mediaRecords().tapeSeekParams), R"({"position":0})", ""},
      {"record empty object", described(media::mediaRecords().tapeRecordParams), R"({})", ""},
      {"record null", described(media::mediaRecords().tapeRecordParams), R"({"path":null})", ""},
      {"record empty path", described(media::mediaRecords().tapeRecordParams), R"({"path":""})",
       "params.path 至少 1 个字符"},
      {"load", described(media::mediaRecords().tapeLoadParams), R"({"path":"t.wav"})", ""},
      {"load missing", described(media::mediaRecords().tapeLoadParams), R"({})",
       "params.path 缺少"},
      {"load null", described(media::mediaRecords().tapeLoadParams), R"({"path":null})",
       "params.path 应为字符串"},
      {"eject drive 4", described(media::mediaRecords().floppyEjectParams), R"({"drive":4})",
       "params.drive 不能大于 3"},
      {"status with drive",
       [](const json& p, std::string_view path) {
         velbra::shared::schema::requireEmptyObject(p, path);
       },
       R"({"drive":0})", "params.drive 是不认识的字段"},
  });
  EXPECT_FALSE(media::mediaRecords()
                   .tapeRecordParams.read(parse(R"({"path":null})"), "params")
                   .path.has_value());
  EXPECT_EQ(
      media::mediaRecords().tapeSeekParams.read(parse(R"({"position":12.25})"), "params").position,
      12.25);
}

TEST(MediaWriters, FloppyStatusWithoutDiskOrFaults) {
  records::FloppyStatus status;
  status.drive = 1;
  EXPECT_EQ(text(media::mediaRecords().floppyResult.write({status})),
            R"({"status":{"cylinder":0,"drive":1,"faults":{"badSectors":[],"ejected":false,)"
            R"("noIndex":false,"seekFail":false,"unresponsive":false},"inserted":false,)"
            R"("modified":false,"motor":false,"size":0,"writeProtected":false}})");
  status.fileName = "game.dsk";
  status.faults.badSectors = {3, 17};
  const json written = media::mediaRecords().floppyStatus.write(status);
  EXPECT_EQ(written["fileName"], "game.dsk");
  EXPECT_EQ(text(written["faults"]["badSectors"]), "[3,17]");
  EXPECT_EQ(media::mediaRecords().floppyStatusResult.write({{status}})["drives"].size(), 1u);
}

TEST(MediaWriters, PrinterAndTapeStatus) {
  records::PrinterStatus printer{"idle", false, 0, {}, "/d/printer-output", "pins9", "narrow"};
  EXPECT_EQ(text(media::mediaRecords().printerResult.write({printer})),
            R"({"status":{"directory":"/d/printer-output","hasContent":false,"model":"pins9",)"
            R"("pages":0,"paper":"narrow","state":"idle"}})");

  records::TapeStatus tape;
  tape.mode = "stopped";
  tape.duration = 3.0;
  tape.serial = 2;
  EXPECT_EQ(text(media::mediaRecords().tapeResult.write({tape})),
            R"({"status":{"connected":false,"duration":3.0,"loaded":false,"mode":"stopped",)"
            R"("physical":{"attached":false,"inputConnected":false,"outputConnected":false,)"
            R"("recordedSeconds":0.0,"recording":false},"position":0.0,"serial":2,)"
            R"("stereo":false}})");
  tape.physical.inputName = "Line In";
  EXPECT_EQ(media::mediaRecords().tapeStatus.write(tape)["physical"]["inputName"], "Line In");
  EXPECT_FALSE(media::mediaRecords().tapeStatus.write(tape)["physical"].contains("outputName"));
}

TEST(MediaWriters, TimelineAndEvents) {
  records::TapeTimeline timeline;
  EXPECT_EQ(text(media::mediaRecords().tapeTimelineResult.write({timeline})),
            R"({"timeline":{"blanks":[],"duration":0.0,"peaks":[],"progress":0.0,"serial":0,)"
            R"("state":"none","step":0.0}})");
  timeline = {5, "ready", 1.0, 3.0, 0.1, {0, 100}, {{0.0, 3.0}}};
  EXPECT_EQ(text(media::mediaRecords().tapeTimeline.write(timeline)),
            R"({"blanks":[{"end":3.0,"start":0.0}],"duration":3.0,"peaks":[0,100],)"
            R"("progress":1.0,"serial":5,"state":"ready","step":0.1})");

  EXPECT_EQ(text(velbra::logic::media::mediaEvents().changed.write({"tape", 0})),
            R"({"device":"tape","drive":0})");
  EXPECT_EQ(text(velbra::logic::media::mediaEvents().changed.write({"floppy", 2})),
            R"({"device":"floppy","drive":2})");
  EXPECT_EQ(text(velbra::logic::media::mediaEvents().floppySaveFailed.write({1, "写回失败"})),
            R"({"drive":1,"message":"写回失败"})");
  EXPECT_EQ(text(velbra::logic::media::mediaEvents().printFailed.write({"打印失败"})),
            R"({"message":"打印失败"})");
  EXPECT_EQ(text(velbra::logic::media::mediaEvents().printed.write(
                {"printer-20240101-101010.png", 3, true})),
            R"({"fileName":"printer-20240101-101010.png","page":3,"updated":true})");
  EXPECT_EQ(text(velbra::logic::media::mediaEvents().tapeAnalyzed.write({7})), R"({"serial":7})");
}

}  // namespace
}  // namespace requests_media_codecs_test
