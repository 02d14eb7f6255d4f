#include "requests/media/media_requests.hpp"

#include <nlohmann/json.hpp>

#include "requests/codec/service_methods.hpp"
#include "requests/media/media_readers.hpp"
#include "requests/media/media_writers.hpp"
#include "shared/schema/schema.hpp"

namespace velbra::requests::media {
using nlohmann::json;

void addMediaRequests(platform::RequestRouter& router,
                      std::shared_ptr<contracts::media::MediaService> service) {
  using Service = contracts::media::MediaService;
  const codec::AddServiceMethod add(router, "media", service);
  const auto none = [](const json& params) {
    shared::schema::requireEmptyObject(params, "params");
  };

  add("media.floppyInsert", [](Service& s, const json& p) {
    return writeFloppyInsertResult(s.floppyInsert(readFloppyInsertParams(p, "params")));
  });
  add("media.floppyEject", [](Service& s, const json& p) {
    return writeFloppyInsertResult(s.floppyEject(readFloppyEjectParams(p, "params")));
  });
  add("media.floppySave", [](Service& s, const json& p) {
    return writeFloppyInsertResult(s.floppySave(readFloppyEjectParams(p, "params")));
  });
  add("media.floppyWriteProtect", [](Service& s, const json& p) {
    return writeFloppyInsertResult(s.floppyWriteProtect(readFloppyWriteProtectParams(p, "params")));
  });
  add("media.floppyStatus", [none](Service& s, const json& p) {
    none(p);
    return writeFloppyStatusResult(s.floppyStatus());
  });
  add("media.floppyFault", [](Service& s, const json& p) {
    return writeFloppyInsertResult(s.floppyFault(readFloppyFaultParams(p, "params")));
  });
  add("media.printerStatus", [none](Service& s, const json& p) {
    none(p);
    return writePrinterStatusResult(s.printerStatus());
  });
  add("media.printerFlush", [none](Service& s, const json& p) {
    none(p);
    return writePrinterStatusResult(s.printerFlush());
  });
  add("media.printerSetModel", [](Service& s, const json& p) {
    return writePrinterStatusResult(s.printerSetModel(readPrinterSetModelParams(p, "params")));
  });
  add("media.printerSetPaper", [](Service& s, const json& p) {
    return writePrinterStatusResult(s.printerSetPaper(readPrinterSetPaperParams(p, "params")));
  });
  add("media.tapeLoad", [](Service& s, const json& p) {
    return writeTapeLoadResult(s.tapeLoad(readTapeLoadParams(p, "params")));
  });
  add("media.tapeEject", [none](Service& s, const json& p) {
    none(p);
    return writeTapeLoadResult(s.tapeEject());
  });
  add("media.tapePlay", [none](Service& s, const json& p) {
    none(p);
    return writeTapeLoadResult(s.tapePlay());
  });
  add("media.tapeRecord", [](Service& s, const json& p) {
    return writeTapeLoadResult(s.tapeRecord({readTapeRecordParams(p, "params")}));
  });
  add("media.tapeStop", [none](Service& s, const json& p) {
    none(p);
    return writeTapeLoadResult(s.tapeStop());
  });
  add("media.tapeStatus", [none](Service& s, const json& p) {
    none(p);
    return writeTapeLoadResult(s.tapeStatus());
  });
  add("media.tapeSeek", [](Service& s, const json& p) {
    return writeTapeLoadResult(s.tapeSeek(readTapeSeekParams(p, "params")));
  });
  add("media.tapeTimeline", [none](Service& s, const json& p) {
    none(p);
    return writeTapeTimelineResult(s.tapeTimeline());
  });
}

}  // namespace velbra::requests::media
