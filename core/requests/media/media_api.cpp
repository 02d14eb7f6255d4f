// The descriptions of the eighteen "media." methods, their records and the media events.

#include "requests/api/api_catalog.hpp"

namespace velbra::requests::api {
namespace {

Schema floppyResult() {
  return object({req("status", ref("media.FloppyStatus"))});
}

Schema printerResult() {
  return object({req("status", ref("media.PrinterStatus"))});
}

Schema tapeResult() {
  return object({req("status", ref("media.TapeStatus"))});
}

Field drive() {
  return req("drive", integer(0, 3), "驱动器号");
}

}  // namespace

ModuleDescription describeMedia() {
  ModuleDescription module{"media", {}, {}, {}};
  module.schemas = {
      {"media.FloppyFaults",
       object({req("ejected", boolean()), req("noIndex", boolean()), req("seekFail", boolean()),
               req("unresponsive", boolean()),
               req("badSectors", arrayOf(atLeast(0)), "读时校验失败的逻辑扇区")})},
      {"media.FloppyStatus",
       object({req("drive", integer(0, 3)), req("inserted", boolean()), opt("fileName", string()),
               req("writeProtected", boolean()), req("modified", boolean()),
               req("size", atLeast(0)), req("cylinder", atLeast(0)), req("motor", boolean()),
               req("faults", ref("media.FloppyFaults"))})},
      {"media.PrinterStatus",
       object({req("state", oneOf({"idle", "printing", "waiting", "done"})),
               req("hasContent", boolean()), req("pages", atLeast(0)), opt("lastFile", string()),
               req("directory", string()), req("model", oneOf({"none", "pins9", "pins24"})),
               req("paper", oneOf({"narrow", "wide"}))})},
      {"media.TapePhysicalStatus",
       object({req("attached", boolean()), opt("inputName", string()), opt("outputName", string()),
               req("inputConnected", boolean()), req("outputConnected", boolean()),
               req("recording", boolean()), req("recordedSeconds", number())})},
      {"media.TapeStatus",
       object({req("connected", boolean()), req("loaded", boolean()), opt("fileName", string()),
               req("mode", oneOf({"stopped", "playing", "recording"})),
               req("position", number(), "秒"), req("duration", number(), "秒"),
               req("stereo", boolean()), req("serial", atLeast(0)),
               req("physical", ref("media.TapePhysicalStatus"))})},
      {"media.TapeBlank", object({req("start", number(), "秒"), req("end", number(), "秒")})},
      {"media.TapeTimeline",
       object({req("serial", atLeast(0)),
               req("state", oneOf({"none", "analyzing", "ready", "failed"})),
               req("progress", number()), req("duration", number()), req("step", number()),
               req("peaks", arrayOf(integer())), req("blanks", arrayOf(ref("media.TapeBlank")))})},
  };
  const std::vector<std::string> noParams{};
  module.methods = {
      {"media.floppyInsert",
       "把软盘映像放进驱动器",
       {drive(), req("path", text(1), "映像文件"), opt("writeProtected", boolean(), "写保护")},
       floppyResult(),
       methodErrors({"media.noDrive", "media.fileNotFound", "media.fileUnreadable",
                     "media.imageInvalid", "media.saveFailed"}),
       Audience::mainOnly},
      {"media.floppyEject",
       "取出软盘（先写回未保存的改动）",
       {drive()},
       floppyResult(),
       methodErrors({"media.noDrive", "media.saveFailed"})},
      {"media.floppySave",
       "把软盘映像写回文件",
       {drive()},
       floppyResult(),
       methodErrors({"media.noDrive", "media.noDisk", "media.saveFailed"})},
      {"media.floppyWriteProtect",
       "设定写保护",
       {drive(), req("writeProtected", boolean(), "写保护")},
       floppyResult(),
       methodErrors({"media.noDrive"})},
      {"media.floppyStatus",
       "取得各驱动器的状态",
       {},
       object({req("drives", arrayOf(ref("media.FloppyStatus")))}),
       noParams},
      {"media.floppyFault",
       "注入或清除软盘故障",
       {drive(),
        req("fault",
            oneOf({"ejected", "writeProtected", "noIndex", "seekFail", "unresponsive", "badSector",
                   "clear"}),
            "故障种类"),
        opt("enabled", boolean(), "打开或关闭"), opt("sector", atLeast(0), "badSector 的逻辑扇区")},
       floppyResult(),
       methodErrors({"media.noDrive", "media.sectorRequired"}),
       Audience::debugOnly},
      {"media.printerStatus", "取得打印机状态", {}, printerResult(), noParams},
      {"media.printerFlush",
       "送出当前页",
       {},
       printerResult(),
       methodErrors({"media.noMachine", "media.noPrinter", "media.printerEmpty"})},
      {"media.printerSetModel",
       "选择打印机型号",
       {req("model", oneOf({"none", "pins9", "pins24"}), "型号")},
       printerResult(),
       noParams},
      {"media.printerSetPaper",
       "选择纸宽",
       {req("paper", oneOf({"narrow", "wide"}), "纸宽")},
       printerResult(),
       noParams},
      {"media.tapeLoad",
       "把声音文件装成磁带",
       {req("path", text(1), "声音文件")},
       tapeResult(),
       methodErrors({"media.tapeBusy", "media.fileNotFound", "media.fileUnreadable",
                     "media.tapeUnsupported", "media.physicalAttached"}),
       Audience::mainOnly},
      {"media.tapeEject", "取出磁带", {}, tapeResult(), methodErrors({"media.physicalAttached"})},
      {"media.tapePlay",
       "放音",
       {},
       tapeResult(),
       methodErrors({"media.noTape", "media.tapeNotConnected", "media.physicalAttached"})},
      {"media.tapeRecord",
       "放进空白磁带并录音",
       {opt("path", text(1), "要写的 WAV 文件")},
       tapeResult(),
       methodErrors({"media.tapeBusy", "media.tapeNotConnected", "media.saveFailed", "media.noTape",
                     "media.tapeNotWritable", "media.fileNotFound", "media.fileUnreadable",
                     "media.tapeUnsupported", "media.physicalAttached"}),
       Audience::mainOnly},
      {"media.tapeStop",
       "停止放音或录音",
       {},
       tapeResult(),
       methodErrors({"media.fileUnreadable", "media.tapeUnsupported", "media.saveFailed"})},
      {"media.tapeStatus", "取得磁带机状态", {}, tapeResult(), noParams},
      {"media.tapeSeek",
       "把磁带移到某处",
       {req("position", numberAtLeast(0), "秒")},
       tapeResult(),
       methodErrors({"media.noTape", "media.tapeBusy", "media.physicalAttached"})},
      {"media.tapeTimeline",
       "取得磁带的波形概览与空白段",
       {},
       object({req("timeline", ref("media.TapeTimeline"))}),
       methodErrors({"media.physicalAttached"})},
  };
  module.events = {
      {"media.changed", "软盘或磁带换了",
       object(
           {req("device", oneOf({"floppy", "tape"})), req("drive", integer(0, 3), "磁带机为 0")})},
      {"media.tapeAnalyzed", "磁带的概览分析完了", object({req("serial", atLeast(0))})},
      {"media.printed", "打印出一页",
       object({req("fileName", string()), req("page", atLeast(1)), req("updated", boolean())})},
      {"media.printFailed", "打印出的页没能保存", object({req("message", string())})},
      {"media.floppySaveFailed", "软盘映像没能写回",
       object({req("drive", integer(0, 3)), req("message", string())})},
      {"media.tapeRecordingFull", "磁带录音到了 WAV 文件的大小上限，录音已停止",
       object({req("fileName", string()), req("message", string())})},
  };
  return module;
}

}  // namespace velbra::requests::api
