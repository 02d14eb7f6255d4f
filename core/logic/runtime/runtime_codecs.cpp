#include "logic/runtime/runtime_codecs.hpp"

#include <nlohmann/json.hpp>

#include "shared/schema/schema.hpp"

namespace velbra::logic::runtime {

namespace schema = shared::schema;
using contracts::runtime::CartridgeStorage;
using contracts::runtime::CartridgeSummary;
using contracts::runtime::PadOccupant;
using contracts::runtime::RuntimeState;
using contracts::runtime::RuntimeStatus;
using contracts::runtime::SpeedSetting;
using contracts::runtime::StepOutcome;
using nlohmann::json;

namespace {

// An optional member: absent or JSON null both count as not given.
const json* optionalMember(const json& params, std::string_view key) {
  const json* member = schema::findMember(params, key);
  return (member == nullptr || member->is_null()) ? nullptr : member;
}

}  // namespace

std::int64_t readSetFrameEventsParams(const json& params, std::string_view path) {
  schema::requireObject(params, path);
  schema::rejectUnknownFields(params, path, {"frames"});
  const std::string framesPath = schema::fieldPath(path, "frames");
  const json* frames = schema::findMember(params, "frames");
  // A null interval is a wrong type, not an absent one.
  if (frames == nullptr) schema::throwMissing(framesPath);
  return schema::readInteger(*frames, framesPath, 0, kMaxFrameEventInterval);
}

SpeedRequest readSetSpeedParams(const json& params, std::string_view path) {
  schema::requireObject(params, path);
  schema::rejectUnknownFields(params, path, {"percent", "max"});
  SpeedRequest request;
  if (const json* percent = optionalMember(params, "percent")) {
    request.percent = schema::readInteger(*percent, schema::fieldPath(path, "percent"), 10, 1000);
  }
  if (const json* max = optionalMember(params, "max")) {
    request.max = schema::readBoolean(*max, schema::fieldPath(path, "max"));
  }
  return request;
}

StepRequest readStepParams(const json& params, std::string_view path) {
  schema::requireObject(params, path);
  schema::rejectUnknownFields(params, path, {"unit", "count"});
  StepRequest request;
  const std::string unitPath = schema::fieldPath(path, "unit");
  const json* unit = schema::findMember(params, "unit");
  if (unit == nullptr) schema::throwMissing(unitPath);
  request.unit = schema::readString(*unit, unitPath, std::nullopt, std::nullopt,
                                    {"instruction", "cycle", "scanline", "frame"});
  if (const json* count = optionalMember(params, "count")) {
    request.count = schema::readInteger(*count, schema::fieldPath(path, "count"), 1, 100000);
  }
  return request;
}

json writeRuntimeState(const RuntimeState& state) {
  return json{{"power", state.power}, {"mode", state.mode}};
}

json writeStateResult(const RuntimeState& state) {
  return json{{"state", writeRuntimeState(state)}};
}

json writeCartridgeStorage(const CartridgeStorage& storage) {
  return json{{"id", storage.id},
              {"kind", storage.kind},
              {"size", storage.size},
              {"battery", storage.battery}};
}

json writePadOccupant(const PadOccupant& occupant) {
  return json{{"pad", occupant.pad}, {"device", occupant.device}};
}

json writeCartridgeSummary(const CartridgeSummary& summary) {
  json storage = json::array();
  for (const CartridgeStorage& block : summary.storage) {
    storage.push_back(writeCartridgeStorage(block));
  }
  json devices = json::array();
  for (const std::string& device : summary.devices) devices.push_back(device);
  return json{{"path", summary.path},
              {"mapper", summary.mapper},
              {"variant", summary.variant},
              {"prgSize", summary.prgSize},
              {"chrSize", summary.chrSize},
              {"mirroring", summary.mirroring},
              {"battery", summary.battery},
              {"crc32Prg", summary.crc32Prg},
              {"crc32All", summary.crc32All},
              {"pluginId", summary.pluginId},
              {"pluginName", summary.pluginName},
              {"pluginVersion", summary.pluginVersion},
              {"host", summary.host},
              {"devices", std::move(devices)},
              {"storage", std::move(storage)}};
}

json writeStatusResult(const RuntimeStatus& status) {
  json out{{"power", status.power},
           {"mode", status.mode},
           {"frame", status.frame},
           {"cycles", status.cycles},
           {"halted", status.halted},
           {"speed", status.speed},
           {"maxSpeed", status.maxSpeed},
           {"mouse", status.mouse},
           {"keyboard", status.keyboard},
           {"colorSwitch", status.colorSwitch},
           {"colorSwitchOn", status.colorSwitchOn}};
  if (status.machine) out["machine"] = *status.machine;
  if (status.romLabel) out["romLabel"] = *status.romLabel;
  if (status.cartridge) out["cartridge"] = writeCartridgeSummary(*status.cartridge);
  json occupants = json::array();
  for (const PadOccupant& occupant : status.padOccupants) {
    occupants.push_back(writePadOccupant(occupant));
  }
  out["padOccupants"] = std::move(occupants);
  return out;
}

json writeRunResult(const RunResult& result) {
  json out{{"state", writeRuntimeState(result.state)},
           {"frames", result.frames},
           {"cycles", result.cycles}};
  if (result.instructions) out["instructions"] = *result.instructions;
  if (result.stopped) out["stopped"] = *result.stopped;
  return out;
}

json writeStepResult(const StepOutcome& outcome) {
  return json{{"state", writeRuntimeState(outcome.state)},
              {"instructions", outcome.instructions},
              {"cycles", outcome.cycles},
              {"frames", outcome.frames},
              {"pc", outcome.pc}};
}

json writeSetSpeedResult(const SpeedSetting& setting) {
  return json{{"speed", setting.percent}, {"maxSpeed", setting.max}};
}

json writeSetColorSwitchResult(bool on) { return json{{"on", on}}; }

json writeSetFrameEventsResult(std::int64_t frames) { return json{{"frames", frames}}; }

json writeStateChanged(const StateChange& change) {
  return json{{"power", change.state.power},
              {"mode", change.state.mode},
              {"reason", change.reason}};
}

json writeFrameEvent(const FrameEvent& event) {
  return json{{"frame", event.frame}, {"cycles", event.cycles}, {"pc", event.pc}};
}

json writeRunFinished(const RunFinished& event) {
  return json{{"frames", event.frames}, {"cycles", event.cycles}, {"stopped", event.stopped}};
}

json writeBreakpointHit(const BreakpointEvent& event) {
  json out{{"id", event.id},     {"kind", event.kind}, {"address", event.address},
           {"pc", event.pc},     {"a", event.a},       {"x", event.x},
           {"y", event.y},       {"sp", event.sp},     {"status", event.status}};
  if (event.value) out["value"] = *event.value;
  return out;
}

json writeRuntimeError(const RuntimeErrorEvent& event) {
  return json{{"module", event.module}, {"code", event.code}, {"message", event.message}};
}

}  // namespace velbra::logic::runtime
