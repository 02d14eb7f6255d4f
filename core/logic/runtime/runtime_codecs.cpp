#include "logic/runtime/runtime_codecs.hpp"

#include <nlohmann/json.hpp>

#include "logic/runtime/runtime_record_table.hpp"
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
  return runtimeRecords().state.write(state);
}

json writeStateResult(const RuntimeState& state) {
  return runtimeRecords().stateResult.write({state});
}

json writeCartridgeStorage(const CartridgeStorage& storage) {
  return runtimeRecords().storage.write(storage);
}

json writePadOccupant(const PadOccupant& occupant) {
  return runtimeRecords().padOccupant.write(occupant);
}

json writeCartridgeSummary(const CartridgeSummary& summary) {
  return runtimeRecords().summary.write(summary);
}

json writeStatusResult(const RuntimeStatus& status) {
  return runtimeRecords().status.write(status);
}

json writeRunResult(const RunResult& result) {
  return runtimeRecords().run.write(result);
}

json writeStepResult(const StepOutcome& outcome) {
  return runtimeRecords().step.write(outcome);
}

json writeSetSpeedResult(const SpeedSetting& setting) {
  return runtimeRecords().speed.write(setting);
}

json writeSetColorSwitchResult(bool on) {
  return runtimeRecords().colorSwitch.write({on});
}

json writeSetFrameEventsResult(std::int64_t frames) {
  return runtimeRecords().frameEvents.write({frames});
}

json writeStateChanged(const StateChange& change) {
  return runtimeRecords().stateChanged.write(change);
}

json writeFrameEvent(const FrameEvent& event) {
  return runtimeRecords().frame.write(event);
}

json writeRunFinished(const RunFinished& event) {
  return runtimeRecords().runFinished.write(event);
}

json writeBreakpointHit(const BreakpointEvent& event) {
  return runtimeRecords().breakpointHit.write(event);
}

json writeRuntimeError(const RuntimeErrorEvent& event) {
  return runtimeRecords().error.write(event);
}

}  // namespace velbra::logic::runtime
