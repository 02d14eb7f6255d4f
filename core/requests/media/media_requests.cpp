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
  const codec::ServiceMethods<Service> methods(router, "media", service);
  const auto none = [](const json& params) {
    shared::schema::requireEmptyObject(params, "params");
  };

  methods.add("media.floppyInsert", [](Service& s, const json& p) {
    return writeFloppyInsertResult(s.floppyInsert(readFloppyInsertParams(p, "params")));
  });
  methods.add("media.floppyEject", [](Service& s, const json& p) {
    return writeFloppyInsertResult(s.floppyEject(readFloppyEjectParams(p, "params")));
  });
  methods.add("media.floppySave", [](Service& s, const json& p) {
    return writeFloppyInsertResult(s.floppySave(readFloppyEjectParams(p, "params")));
  });
  methods.add("media.floppyWriteProtect", [](Service& s, const json& p) {
    return writeFloppyInsertResult(s.floppyWriteProtect(readFloppyWriteProtectParams(p, "params")));
  });
  methods.add("media.floppyStatus", [none](Service& s, const json& p) {
    none(p);
    return writeFloppyStatusResult(s.floppyStatus());
  });
  methods.add("media.floppyFault", [](Service& s, const json& p) {
    return writeFloppyInsertResult(s.floppyFault(readFloppyFaultParams(p, "params")));
  });
  methods.add("media.printerStatus", [none](Service& s, const json& p) {
    none(p);
    return writePrinterStatusResult(s.printerStatus());
  });
  methods.add("media.printerFlush", [none](Service& s, const json& p) {
    none(p);
    return writePrinterStatusResult(s.printerFlush());
  });
  methods.add("media.printerSetModel", [](Service& s, const json& p) {
    return writePrinterStatusResult(s.printerSetModel(readPrinterSetModelParams(p, "params")));
  });
  methods.add("media.printerSetPaper", [](Service& s, const json& p) {
    return writePrinterStatusResult(s.printerSetPaper(readPrinterSetPaperParams(p, "params")));
  });
  methods.add("media.tapeLoad", [](Service& s, const json& p) {
    return writeTapeLoadResult(s.tapeLoad(readTapeLoadParams(p, "params")));
  });
  methods.add("media.tapeEject", [none](Service& s, const json& p) {
    none(p);
    return writeTapeLoadResult(s.tapeEject());
  });
  methods.add("media.tapePlay", [none](Service& s, const json& p) {
    none(p);
    return writeTapeLoadResult(s.tapePlay());
  });
  methods.add("media.tapeRecord", [](Service& s, const json& p) {
    return writeTapeLoadResult(s.tapeRecord({readTapeRecordParams(p, "params")}));
  });
  methods.add("media.tapeStop", [none](Service& s, const json& p) {
    none(p);
    return writeTapeLoadResult(s.tapeStop());
  });
  methods.add("media.tapeStatus", [none](Service& s, const json& p) {
    none(p);
    return writeTapeLoadResult(s.tapeStatus());
  });
  methods.add("media.tapeSeek", [](Service& s, const json& p) {
    return writeTapeLoadResult(s.tapeSeek(readTapeSeekParams(p, "params")));
  });
  methods.add("media.tapeTimeline", [none](Service& s, const json& p) {
    none(p);
    return writeTapeTimelineResult(s.tapeTimeline());
  });
}

}  // namespace velbra::requests::media
