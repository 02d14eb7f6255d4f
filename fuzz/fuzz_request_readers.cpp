// Every parameter reader of the request codecs on random JSON: each must either return or
// throw SchemaError whose message starts with the path it was given. Any other exception, a
// crash or a sanitizer report is a finding.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "logic/devices/device_record_table.hpp"
#include "requests/debug/debug_record_table.hpp"
#include "requests/filemanager/file_manager_record_table.hpp"
#include "requests/inspector/inspector_record_table.hpp"
#include "requests/media/media_record_table.hpp"
#include "shared/core_error.hpp"

namespace {

using nlohmann::json;
using Reader = std::function<void(const json&, std::string_view)>;
namespace debug = velbra::requests::debug;
namespace devices = velbra::logic::devices;
namespace fm = velbra::requests::filemanager;
namespace inspector = velbra::requests::inspector;
namespace media = velbra::requests::media;

template <class Description>
Reader described(const Description& description) {
  return
      [&description](const json& value, std::string_view path) { description.read(value, path); };
}

struct Entry {
  const char* name;
  Reader read;
};

const Entry kReaders[] = {
    {"debug.hello", described(debug::debugParams().hello)},
    {"debug.subscribe", described(debug::debugParams().subscribe)},
    {"debug.eventNames",
     [](const json& v, std::string_view p) {
       debug::debugParams().subscribe.read(json{{"events", v}}, p);
     }},
    {"devices.list", described(devices::deviceRecords().listParams)},
    {"devices.setAttachment", described(devices::deviceRecords().setAttachmentParams)},
    {"devices.setting", described(devices::deviceRecords().tapeAttachmentSetting)},
    {"devices.endpoint", described(devices::deviceRecords().audioEndpoint)},
    {"fm.setRoot", described(fm::fileManagerRecords().setRootParams)},
    {"fm.tree", described(fm::fileManagerRecords().treeParams)},
    {"fm.list", described(fm::fileManagerRecords().listParams)},
    {"fm.rename", described(fm::fileManagerRecords().renameParams)},
    {"fm.remove", described(fm::fileManagerRecords().removeParams)},
    {"fm.move", described(fm::fileManagerRecords().moveParams)},
    {"fm.copy", described(fm::fileManagerRecords().copyParams)},
    {"fm.makeDirectory", described(fm::fileManagerRecords().makeDirectoryParams)},
    {"fm.undo", described(fm::fileManagerRecords().undoParams)},
    {"fm.importFiles", described(fm::fileManagerRecords().importFilesParams)},
    {"fm.copyInFiles", described(fm::fileManagerRecords().copyInFilesParams)},
    {"fm.createImage", described(fm::fileManagerRecords().createImageParams)},
    {"fm.renameItem", described(fm::fileManagerRecords().renameItemParams)},
    {"fm.removeItems", described(fm::fileManagerRecords().removeItemsParams)},
    {"fm.moveItems", described(fm::fileManagerRecords().moveItemsParams)},
    {"fm.makeFolder", described(fm::fileManagerRecords().makeFolderParams)},
    {"fm.entryPaths",
     [](const json& v, std::string_view p) {
       fm::fileManagerRecords().removeParams.read(json{{"image", "i"}, {"entries", v}}, p);
     }},
    {"inspector.addBreakpoint", described(inspector::inspectorRecords().addBreakpointParams)},
    {"inspector.updateBreakpoint", described(inspector::inspectorRecords().updateBreakpointParams)},
    {"inspector.traceStop", described(inspector::inspectorRecords().traceStopParams)},
    {"inspector.traceStart", described(inspector::inspectorRecords().traceStartParams)},
    {"inspector.callLogStart", described(inspector::inspectorRecords().callLogStartParams)},
    {"inspector.traceRead", described(inspector::inspectorRecords().traceReadParams)},
    {"inspector.cdlSave", described(inspector::inspectorRecords().cdlSaveParams)},
    {"inspector.disassemble", described(inspector::inspectorRecords().disassembleParams)},
    {"inspector.eventsStart", described(inspector::inspectorRecords().eventsStartParams)},
    {"inspector.eventsGet", described(inspector::inspectorRecords().eventsGetParams)},
    {"inspector.getState", described(inspector::inspectorRecords().getStateParams)},
    {"inspector.readMemory", described(inspector::inspectorRecords().readMemoryParams)},
    {"inspector.writeMemory", described(inspector::inspectorRecords().writeMemoryParams)},
    {"inspector.resolve", described(inspector::inspectorRecords().resolveParams)},
    {"inspector.setState", described(inspector::inspectorRecords().setStateParams)},
    {"inspector.watch", described(inspector::inspectorRecords().watchParams)},
    {"inspector.byteCondition", described(inspector::inspectorRecords().byteCondition)},
    {"inspector.memoryRange", described(inspector::inspectorRecords().memoryRangeSpec)},
    {"inspector.stateField", described(inspector::inspectorRecords().stateField)},
    {"media.floppyInsert", described(media::mediaRecords().floppyInsertParams)},
    {"media.floppyEject", described(media::mediaRecords().floppyEjectParams)},
    {"media.floppyWriteProtect", described(media::mediaRecords().floppyWriteProtectParams)},
    {"media.floppyFault", described(media::mediaRecords().floppyFaultParams)},
    {"media.printerSetModel", described(media::mediaRecords().printerSetModelParams)},
    {"media.printerSetPaper", described(media::mediaRecords().printerSetPaperParams)},
    {"media.tapeLoad", described(media::mediaRecords().tapeLoadParams)},
    {"media.tapeRecord", described(media::mediaRecords().tapeRecordParams)},
    {"media.tapeSeek", described(media::mediaRecords().tapeSeekParams)},
};

[[noreturn]] void finding(const char* reader, const char* what) {
  std::fprintf(stderr, "%s: %s\n", reader, what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const json value = json::parse(data, data + size, nullptr, false);
  if (value.is_discarded()) return 0;
  constexpr std::string_view kPath = "params";
  for (const Entry& entry : kReaders) {
    try {
      entry.read(value, kPath);
    } catch (const velbra::shared::SchemaError& error) {
      const std::string_view message = error.what();
      if (message.substr(0, kPath.size()) != kPath) finding(entry.name, error.what());
      if (error.code() != "core.invalidParams") finding(entry.name, "wrong code");
    } catch (const std::exception& other) {
      finding(entry.name, other.what());
    } catch (...) {
      finding(entry.name, "unknown exception");
    }
  }
  return 0;
}
