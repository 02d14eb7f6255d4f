// Every module's parameter readers answering a table of good and bad params, held line for line
// against stored copies. The cases come from each method's params in the OpenRPC document (a
// sample of every field, then each field missing, null, of the wrong type, past its bounds or
// outside its list, and a key no reader knows), so the readers and the document are checked
// together; neither may move when the descriptions behind them are reshaped.
// VELBRA_UPDATE_GOLDEN=1 rewrites the stored copies after a deliberate change.

#include <gtest/gtest.h>

#include <exception>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec_cases.hpp"
#include "requests/api/openrpc_document.hpp"
#include "requests/cartridges/cartridge_record_table.hpp"
#include "requests/debug/debug_record_table.hpp"
#include "logic/devices/device_record_table.hpp"
#include "requests/filemanager/file_manager_record_table.hpp"
#include "requests/input/input_requests.hpp"
#include "requests/inspector/inspector_record_table.hpp"
#include "requests/machines/machine_record_table.hpp"
#include "requests/mappers/mapper_record_table.hpp"
#include "requests/media/media_record_table.hpp"
#include "requests/output/output_record_table.hpp"
#include "requests/preferences/preference_record_table.hpp"
#include "requests/runtime/runtime_record_table.hpp"
#include "platform/request_router.hpp"
#include "shared/core_error.hpp"
#include "shared/json_text.hpp"
#include "shared/schema/schema.hpp"
#include "scripted_input.hpp"
#include "stored_copy.hpp"

namespace requests_params_snapshot_test {
namespace {

using nlohmann::json;
namespace req = velbra::requests;

using Read = velbra::test::Reader;
// Method name to the reader its handler calls.
using Readers = std::vector<std::pair<std::string, Read>>;
using velbra::test::described;
using velbra::test::repeat;

const json& document() {
  static const json parsed = json::parse(req::api::openRpcText());
  return parsed;
}

const json& resolved(const json& schema) {
  if (!schema.contains("$ref")) return schema;
  const std::string ref = schema["$ref"];
  const std::string name = ref.substr(ref.rfind('/') + 1);
  return document()["components"]["schemas"][name];
}

std::string typeOf(const json& schema) {
  if (!schema.contains("type")) return "any";
  const json& type = schema["type"];
  return type.is_array() ? type[0].get<std::string>() : type.get<std::string>();
}

json sample(const json& schema);

json sampleObject(const json& schema, bool all) {
  json out = json::object();
  const json required = schema.value("required", json::array());
  const json properties = schema.value("properties", json::object());
  for (const auto& [name, member] : properties.items()) {
    const bool isRequired = std::find(required.begin(), required.end(), name) != required.end();
    if (all || isRequired) out[name] = sample(member);
  }
  return out;
}

json sample(const json& given) {
  const json& schema = resolved(given);
  if (schema.contains("enum")) return schema["enum"].back();
  const std::string type = typeOf(schema);
  if (type == "string") return std::string(schema.value("minLength", 1), 'a');
  if (type == "integer") return schema.value("minimum", 1);
  if (type == "number") return schema.value("minimum", 0.5);
  if (type == "boolean") return true;
  if (type == "object") return sampleObject(schema, true);
  if (type == "array") {
    json items = json::array();
    const std::size_t count = std::max<std::size_t>(1, schema.value("minItems", 0));
    for (std::size_t i = 0; i < count; ++i) items.push_back(sample(schema["items"]));
    return items;
  }
  return "a";
}

// Values the schema refuses, each named.
std::vector<std::pair<std::string, json>> refused(const json& given) {
  const json& schema = resolved(given);
  const std::string type = typeOf(schema);
  std::vector<std::pair<std::string, json>> out;
  out.emplace_back("wrong type", type == "string" ? json(7) : json("7"));
  if (schema.contains("enum")) out.emplace_back("not listed", "?");
  if (schema.contains("minLength") && schema["minLength"] > 0) {
    out.emplace_back("too short", std::string(schema["minLength"].get<std::size_t>() - 1, 'a'));
  }
  if (schema.contains("maxLength")) {
    out.emplace_back("too long", std::string(schema["maxLength"].get<std::size_t>() + 1, 'a'));
  }
  if (schema.contains("minimum")) {
    if (type == "integer") out.emplace_back("below", schema["minimum"].get<std::int64_t>() - 1);
    if (type == "number") out.emplace_back("below", schema["minimum"].get<double>() - 0.25);
  }
  if (schema.contains("maximum")) {
    if (type == "integer") out.emplace_back("above", schema["maximum"].get<std::int64_t>() + 1);
    if (type == "number") out.emplace_back("above", schema["maximum"].get<double>() + 0.25);
  }
  if (type == "integer") out.emplace_back("fraction", 1.5);
  if (type == "array") {
    out.emplace_back("not an array", json::object());
    if (schema.value("minItems", 0) > 0) out.emplace_back("too few", json::array());
    if (schema.contains("maxItems")) {
      json items = json::array();
      for (std::size_t i = 0; i <= schema["maxItems"].get<std::size_t>(); ++i) {
        items.push_back(sample(schema["items"]));
      }
      out.emplace_back("too many", items);
    }
    for (auto& [name, item] : refused(schema["items"])) {
      out.emplace_back("item " + name, json::array({item}));
    }
  }
  if (type == "object") {
    json extra = sampleObject(schema, false);
    extra["zz"] = 1;
    out.emplace_back("unknown member", extra);
    const json properties = schema.value("properties", json::object());
    for (const auto& [name, member] : properties.items()) {
      json missing = sampleObject(schema, true);
      missing.erase(name);
      out.emplace_back(name + " left out", missing);
    }
  }
  return out;
}

const json& methodParams(const std::string& method) {
  for (const json& entry : document()["methods"]) {
    if (entry["name"] == method) return entry["params"];
  }
  throw std::logic_error("no method " + method);
}

std::string answer(const Read& read, const json& params) {
  try {
    read(params, "params");
    return "ok";
  } catch (const velbra::shared::SchemaError& error) {
    return error.code() + " " + error.what();
  } catch (const std::exception& other) {
    return std::string("other ") + other.what();
  }
}

// One line a case: method, case, params, answer.
std::string line(const std::string& method, const std::string& label, const json& value,
                 const Read& read) {
  std::string shown = velbra::shared::jsonText(value);
  if (shown.size() > 120) shown = shown.substr(0, 120) + "...";
  return method + "\t" + label + "\t" + shown + "\t" + answer(read, value) + "\n";
}

std::string render(const Readers& readers) {
  std::string text;
  for (const auto& [method, read] : readers) {
    const json& params = methodParams(method);
    json required = json::object();
    json all = json::object();
    for (const json& param : params) {
      if (param["required"]) required[param["name"]] = sample(param["schema"]);
      all[param["name"]] = sample(param["schema"]);
    }
    std::vector<std::pair<std::string, json>> cases = {
        {"required only", required}, {"all", all}, {"not an object", json::array()}};
    json unknown = required;
    unknown["zz"] = 1;
    cases.emplace_back("unknown key", unknown);
    for (const json& param : params) {
      const std::string name = param["name"];
      json without = all;
      without.erase(name);
      cases.emplace_back(name + " missing", without);
      json null = all;
      null[name] = nullptr;
      cases.emplace_back(name + " null", null);
      for (auto& [label, value] : refused(param["schema"])) {
        json bad = all;
        bad[name] = value;
        cases.emplace_back(name + " " + label, bad);
      }
    }
    for (const auto& [label, value] : cases) text += line(method, label, value, read);
  }
  return text;
}

// Params the generated cases do not reach: faults in list items past the first and inside
// nested records, several faults at once, and the longest lists.
struct HandCase {
  std::string method;
  std::string label;
  json params;
  Read read;
};

std::string render(const std::vector<HandCase>& cases) {
  std::string text;
  for (const HandCase& c : cases) text += line(c.method, c.label, c.params, c.read);
  return text;
}

using velbra::test::expectStored;

TEST(ParamsSnapshot, Machines) {
  namespace m = req::machines;
  expectStored("machine_params.txt",
               render({
                   {"machines.setRom", described(m::machineRecords().setRomParams)},
                   {"machines.setRoms", described(m::machineRecords().setRomsParams)},
                   {"machines.listRoms", described(m::machineRecords().listRomsParams)},
                   {"machines.selectRom", described(m::machineRecords().selectRomParams)},
                   {"machines.removeRom", described(m::machineRecords().listRomsParams)},
                   {"machines.setCard", described(m::machineRecords().setCardParams)},
                   {"machines.boot", described(m::machineRecords().bootParams)},
                   {"machines.bootWithRom", described(m::machineRecords().bootWithRomParams)},
               }));
}

TEST(ParamsSnapshot, Media) {
  namespace m = req::media;
  expectStored(
      "media_params.txt",
      render({
          {"media.floppyInsert", described(m::mediaRecords().floppyInsertParams)},
          {"media.floppyEject", described(m::mediaRecords().floppyEjectParams)},
          {"media.floppyWriteProtect", described(m::mediaRecords().floppyWriteProtectParams)},
          {"media.floppyFault", described(m::mediaRecords().floppyFaultParams)},
          {"media.printerSetModel", described(m::mediaRecords().printerSetModelParams)},
          {"media.printerSetPaper", described(m::mediaRecords().printerSetPaperParams)},
          {"media.tapeLoad", described(m::mediaRecords().tapeLoadParams)},
          {"media.tapeRecord", described(m::mediaRecords().tapeRecordParams)},
          {"media.tapeSeek", described(m::mediaRecords().tapeSeekParams)},
      }));
}

TEST(ParamsSnapshot, Runtime) {
  namespace r = req::runtime;
  expectStored("runtime_params.txt",
               render({
                   {"runtime.powerOn", described(r::runtimeParams().powerOn)},
                   {"runtime.reset", described(r::runtimeParams().reset)},
                   {"runtime.saveState", described(r::runtimeParams().saveState)},
                   {"runtime.loadState", described(r::runtimeParams().saveState)},
                   {"runtime.run", described(r::runtimeParams().run)},
                   {"runtime.setColorSwitch", described(r::runtimeParams().setColorSwitch)},
               }));
}

TEST(ParamsSnapshot, Inspector) {
  const req::inspector::InspectorRecordTable& t = req::inspector::inspectorRecords();
  // The methods that take no params.
  const Read none = [](const json& params, std::string_view path) {
    velbra::shared::schema::requireEmptyObject(params, path);
  };
  const Read writeMemory = described(t.writeMemoryParams);
  const Read callLogStart = described(t.callLogStartParams);
  const Read setState = described(t.setStateParams);
  const Read traceStop = described(t.traceStopParams);
  const json space = {{"space", "cpu"}, {"address", 0}};
  const auto withBytes = [&space](json bytes) {
    json params = space;
    params["bytes"] = std::move(bytes);
    return params;
  };
  const auto withRanges = [](json ranges) { return json{{"address", 0}, {"ranges", ranges}}; };
  const auto withSkip = [](json skip) { return json{{"address", 0}, {"skip", skip}}; };
  const auto withFields = [](json fields) { return json{{"module", "cpu"}, {"fields", fields}}; };
  const json range = {{"address", 0}, {"length", 1}};
  const json condition = {{"address", 0}, {"value", 0}};
  const json field = {{"name", "a"}, {"value", 0}};
  const std::vector<std::uint64_t> longest(65536, 255);
  std::vector<std::uint64_t> lastBad = longest;
  lastBad.back() = 256;
  expectStored(
      "inspector_params.txt",
      render({
          {"inspector.readMemory", described(t.readMemoryParams)},
          {"inspector.writeMemory", writeMemory},
          {"inspector.resolve", described(t.resolveParams)},
          {"inspector.getState", described(t.getStateParams)},
          {"inspector.snapshot", described(t.getStateParams)},
          {"inspector.setState", setState},
          {"inspector.watch", described(t.watchParams)},
          {"inspector.unwatch", described(t.watchParams)},
          {"inspector.disassemble", described(t.disassembleParams)},
          {"inspector.cdlSave", described(t.cdlSaveParams)},
          {"inspector.traceStart", described(t.traceStartParams)},
          {"inspector.traceStop", traceStop},
          {"inspector.traceRead", described(t.traceReadParams)},
          {"inspector.callLogStart", callLogStart},
          {"inspector.addBreakpoint", described(t.addBreakpointParams)},
          {"inspector.updateBreakpoint", described(t.updateBreakpointParams)},
          {"inspector.removeBreakpoint", described(t.removeBreakpointParams)},
          {"inspector.eventsStart", described(t.eventsStartParams)},
          {"inspector.eventsGet", described(t.eventsGetParams)},
          {"inspector.callLogStop", described(t.callLogStopParams)},
          {"inspector.listSpaces", none},
          {"inspector.cdlStart", none},
          {"inspector.cdlStop", none},
          {"inspector.listBreakpoints", none},
          {"inspector.clearBreakpoints", none},
          {"inspector.callStack", none},
          {"inspector.profilerStart", none},
          {"inspector.profilerStop", none},
          {"inspector.profilerGet", none},
          {"inspector.eventsStop", none},
          {"inspector.getPalette", none},
      }) + render(std::vector<HandCase>{
               {"inspector.writeMemory", "65536 bytes", withBytes(longest), writeMemory},
               {"inspector.writeMemory", "last of 65536 above", withBytes(lastBad), writeMemory},
               {"inspector.writeMemory", "fourth above", withBytes({1, 2, 3, 256}), writeMemory},
               {"inspector.writeMemory", "second below", withBytes({0, -1}), writeMemory},
               {"inspector.writeMemory", "third null", withBytes({0, 1, nullptr}), writeMemory},
               {"inspector.writeMemory", "boolean", withBytes({true}), writeMemory},
               {"inspector.writeMemory", "2.0", withBytes({2.0}), writeMemory},
               {"inspector.writeMemory", "2.5 after 2.0", withBytes({2.0, 2.5}), writeMemory},
               {"inspector.writeMemory", "largest unsigned", withBytes({18446744073709551615ULL}),
                writeMemory},
               {"inspector.writeMemory", "text item", withBytes({"1"}), writeMemory},
               {"inspector.writeMemory", "unknown key and bad bytes",
                json{{"space", "cpu"}, {"address", 0}, {"bytes", {256}}, {"zz", 1}}, writeMemory},
               {"inspector.callLogStart", "second range too long",
                withRanges({range, {{"address", 0}, {"length", 257}}}), callLogStart},
               {"inspector.callLogStart", "range address text",
                withRanges({{{"address", "0"}, {"length", 1}}}), callLogStart},
               {"inspector.callLogStart", "range stranger",
                withRanges({{{"address", 0}, {"length", 1}, {"x", 1}}}), callLogStart},
               {"inspector.callLogStart", "range not an object", withRanges({1}), callLogStart},
               {"inspector.callLogStart", "four ranges", withRanges({range, range, range, range}),
                callLogStart},
               {"inspector.callLogStart", "second skip value above",
                withSkip({condition, {{"address", 0}, {"value", 256}}}), callLogStart},
               {"inspector.callLogStart", "skip without address", withSkip({{{"value", 0}}}),
                callLogStart},
               {"inspector.callLogStart", "skip null item", withSkip({nullptr}), callLogStart},
               {"inspector.callLogStart", "bad range and bad skip",
                json{{"address", 0},
                     {"ranges", {{{"address", 0}, {"length", 0}}}},
                     {"skip", {{{"address", 0}, {"value", 256}}}}},
                callLogStart},
               {"inspector.setState", "second name too long",
                withFields({field, {{"name", std::string(65, 'n')}, {"value", 0}}}), setState},
               {"inspector.setState", "value fraction",
                withFields({{{"name", "a"}, {"value", 1.5}}}), setState},
               {"inspector.setState", "negative value",
                withFields({{{"name", "a"}, {"value", -5}}}), setState},
               {"inspector.setState", "description number",
                withFields({{{"name", "a"}, {"value", 0}, {"description", 1}}}), setState},
               {"inspector.setState", "description null",
                withFields({{{"name", "a"}, {"value", 0}, {"description", nullptr}}}), setState},
               {"inspector.setState", "field stranger",
                withFields({{{"name", "a"}, {"value", 0}, {"zz", 0}}}), setState},
               {"inspector.setState", "field text", withFields({"a"}), setState},
               {"inspector.traceStop", "largest signed id", json{{"id", 9223372036854775807LL}},
                traceStop},
               {"inspector.traceStop", "largest unsigned id", json{{"id", 18446744073709551615ULL}},
                traceStop},
               {"inspector.traceStop", "params null", nullptr, traceStop},
               {"inspector.listSpaces", "params null", nullptr, none},
           }));
}

TEST(ParamsSnapshot, FileManager) {
  namespace f = req::filemanager;
  expectStored(
      "file_manager_params.txt",
      render({
          {"filemanager.setRoot", described(f::fileManagerRecords().setRootParams)},
          {"filemanager.tree", described(f::fileManagerRecords().treeParams)},
          {"filemanager.list", described(f::fileManagerRecords().listParams)},
          {"filemanager.rename", described(f::fileManagerRecords().renameParams)},
          {"filemanager.remove", described(f::fileManagerRecords().removeParams)},
          {"filemanager.move", described(f::fileManagerRecords().moveParams)},
          {"filemanager.copy", described(f::fileManagerRecords().copyParams)},
          {"filemanager.makeDirectory", described(f::fileManagerRecords().makeDirectoryParams)},
          {"filemanager.undo", described(f::fileManagerRecords().undoParams)},
          {"filemanager.readEntries", described(f::fileManagerRecords().readEntriesParams)},
          {"filemanager.importFiles", described(f::fileManagerRecords().importFilesParams)},
          {"filemanager.createImage", described(f::fileManagerRecords().createImageParams)},
          {"filemanager.renameItem", described(f::fileManagerRecords().renameItemParams)},
          {"filemanager.removeItems", described(f::fileManagerRecords().removeItemsParams)},
          {"filemanager.moveItems", described(f::fileManagerRecords().moveItemsParams)},
          {"filemanager.copyItems", described(f::fileManagerRecords().moveItemsParams)},
          {"filemanager.copyInFiles", described(f::fileManagerRecords().copyInFilesParams)},
          {"filemanager.makeFolder", described(f::fileManagerRecords().makeFolderParams)},
          {"filemanager.imagePath", described(f::fileManagerRecords().undoParams)},
      }));
}

class AcceptingBindings final : public velbra::contracts::input::InputBindingService {
 public:
  velbra::contracts::input::SharedPadSlots getBindings() override { return resetBindings(); }
  velbra::contracts::input::SharedPadSlots setBindings(
      velbra::contracts::input::PadSlots slots) override {
    return std::make_shared<const velbra::contracts::input::PadSlots>(std::move(slots));
  }
  velbra::contracts::input::SharedPadSlots resetBindings() override {
    return std::make_shared<const velbra::contracts::input::PadSlots>(2);
  }
};

TEST(ParamsSnapshot, Input) {
  velbra::platform::RequestRouter router;
  auto input = std::make_shared<velbra::test::ScriptedInput>();
  input->typing = true;
  req::input::addInputRequests(router, input, std::make_shared<AcceptingBindings>());
  const auto handler = [&router](std::string method) -> Read {
    return [&router, method](const json& params, std::string_view) {
      router.dispatch(method, params, velbra::platform::CancellationToken());
    };
  };
  Readers readers;
  for (const char* method :
       {"input.getBindings", "input.setBindings", "input.resetBindings", "input.getFamilyKeyboard",
        "input.setFamilyKeyboard", "input.key", "input.mouse", "input.gamepad", "input.pad",
        "input.releaseAll", "input.typeText"}) {
    readers.emplace_back(method, handler(method));
  }
  const Read setBindings = handler("input.setBindings");
  const Read mouse = handler("input.mouse");
  const Read gamepad = handler("input.gamepad");
  const Read typeText = handler("input.typeText");
  const json key = {{"button", "a"}, {"code", "KeyX"}};
  const json axis = {{"button", "up"}, {"kind", "axis"}, {"index", 1}, {"direction", "negative"}};
  const json pad = {{"id", "pad"}, {"occurrence", 0}, {"bindings", {axis}}};
  const json slot = {{"keys", {key}}, {"gamepad", pad}};
  const auto withSecond = [&slot](json second) { return json{{"slots", {slot, second}}}; };
  const auto withKeys = [&withSecond](json keys) { return withSecond({{"keys", keys}}); };
  const auto withPad = [&withSecond](json gamepadValue) {
    return withSecond({{"keys", json::array()}, {"gamepad", gamepadValue}});
  };
  const auto withBinding = [&withPad](json binding) {
    return withPad({{"id", "pad"}, {"occurrence", 0}, {"bindings", {binding}}});
  };
  const auto axisWith = [&axis](const char* key, json value) {
    json changed = axis;
    changed[key] = std::move(value);
    return changed;
  };
  const auto pads = [](json fields) {
    json params = {{"index", 0}, {"connected", true}};
    params.update(fields);
    return params;
  };
  expectStored(
      "input_params.txt",
      render(readers) +
          render(std::vector<HandCase>{
              {"input.setBindings", "two full slots", withSecond(slot), setBindings},
              {"input.setBindings", "two empty slots",
               json{{"slots", {{{"keys", json::array()}}, {{"keys", json::array()}}}}},
               setBindings},
              {"input.setBindings", "three slots", json{{"slots", {slot, slot, slot}}},
               setBindings},
              {"input.setBindings", "second slot text", withSecond("a"), setBindings},
              {"input.setBindings", "second slot stranger",
               withSecond({{"keys", json::array()}, {"zz", 1}}), setBindings},
              {"input.setBindings", "second slot without keys", withSecond(json::object()),
               setBindings},
              {"input.setBindings", "ten keys", withKeys(json(std::vector<json>(10, key))),
               setBindings},
              {"input.setBindings", "eleven keys", withKeys(json(std::vector<json>(11, key))),
               setBindings},
              {"input.setBindings", "second key bad button",
               withKeys({key, {{"button", "x"}, {"code", "KeyY"}}}), setBindings},
              {"input.setBindings", "key code empty", withKeys({{{"button", "a"}, {"code", ""}}}),
               setBindings},
              {"input.setBindings", "key code too long",
               withKeys({{{"button", "a"}, {"code", std::string(33, 'K')}}}), setBindings},
              {"input.setBindings", "key without code", withKeys({{{"button", "a"}}}), setBindings},
              {"input.setBindings", "key stranger",
               withKeys({{{"button", "a"}, {"code", "KeyX"}, {"zz", 1}}}), setBindings},
              {"input.setBindings", "key null", withKeys({nullptr}), setBindings},
              {"input.setBindings", "gamepad null", withPad(nullptr), setBindings},
              {"input.setBindings", "gamepad text", withPad("pad"), setBindings},
              {"input.setBindings", "gamepad id empty",
               withPad({{"id", ""}, {"occurrence", 0}, {"bindings", json::array()}}), setBindings},
              {"input.setBindings", "gamepad id 257",
               withPad({{"id", std::string(257, 'p')}, {"occurrence", 0}, {"bindings", {axis}}}),
               setBindings},
              {"input.setBindings", "occurrence 16",
               withPad({{"id", "pad"}, {"occurrence", 16}, {"bindings", {axis}}}), setBindings},
              {"input.setBindings", "occurrence fraction",
               withPad({{"id", "pad"}, {"occurrence", 0.5}, {"bindings", {axis}}}), setBindings},
              {"input.setBindings", "gamepad without bindings",
               withPad({{"id", "pad"}, {"occurrence", 0}}), setBindings},
              {"input.setBindings", "eleven gamepad bindings",
               withPad(
                   {{"id", "pad"}, {"occurrence", 0}, {"bindings", std::vector<json>(11, axis)}}),
               setBindings},
              {"input.setBindings", "binding index 32", withBinding(axisWith("index", 32)),
               setBindings},
              {"input.setBindings", "binding index -1", withBinding(axisWith("index", -1)),
               setBindings},
              {"input.setBindings", "binding kind bad", withBinding(axisWith("kind", "hat")),
               setBindings},
              {"input.setBindings", "binding button bad", withBinding(axisWith("button", "home")),
               setBindings},
              {"input.setBindings", "binding direction bad",
               withBinding(axisWith("direction", "up")), setBindings},
              {"input.setBindings", "binding direction null",
               withBinding(axisWith("direction", nullptr)), setBindings},
              {"input.setBindings", "binding stranger", withBinding(axisWith("zz", 1)),
               setBindings},
              {"input.setBindings", "second binding bad",
               withPad(
                   {{"id", "pad"}, {"occurrence", 0}, {"bindings", {axis, axisWith("kind", 1)}}}),
               setBindings},
              {"input.setBindings", "bad key and bad gamepad",
               withSecond(
                   {{"keys", {{{"button", "x"}, {"code", "K"}}}},
                    {"gamepad", {{"id", ""}, {"occurrence", 0}, {"bindings", json::array()}}}}),
               setBindings},
              {"input.mouse", "kind move", json{{"kind", "move"}, {"x", 1.5}, {"y", -2}}, mouse},
              {"input.mouse", "kind down", json{{"kind", "down"}, {"buttons", 7}}, mouse},
              {"input.mouse", "kind wheel", json{{"kind", "wheel"}, {"wheel", -3}}, mouse},
              {"input.mouse", "kind in capitals", json{{"kind", "MOVE"}}, mouse},
              {"input.mouse", "bad kind and bad x", json{{"kind", "?"}, {"x", "1"}}, mouse},
              {"input.mouse", "bad x and bad buttons",
               json{{"kind", "up"}, {"x", "1"}, {"buttons", 8}}, mouse},
              {"input.gamepad", "32 buttons", pads({{"buttons", std::vector<bool>(32, true)}}),
               gamepad},
              {"input.gamepad", "16 axes", pads({{"axes", std::vector<double>(16, -1.0)}}),
               gamepad},
              {"input.gamepad", "third button null", pads({{"buttons", {true, false, nullptr}}}),
               gamepad},
              {"input.gamepad", "second button number", pads({{"buttons", {true, 1}}}), gamepad},
              {"input.gamepad", "second axis text", pads({{"axes", {0.5, "1"}}}), gamepad},
              {"input.gamepad", "axis past one", pads({{"axes", {2.5, -7}}}), gamepad},
              {"input.gamepad", "id 256", pads({{"id", std::string(256, 'p')}}), gamepad},
              {"input.gamepad", "id empty", pads({{"id", ""}}), gamepad},
              {"input.gamepad", "disconnected with state",
               json{{"index", 7}, {"connected", false}, {"buttons", {true}}, {"axes", {1}}},
               gamepad},
              {"input.gamepad", "bad index and bad axes",
               json{{"index", 8}, {"connected", true}, {"axes", {"x"}}}, gamepad},
              {"input.typeText", "65536 characters", json{{"text", repeat("中", 65536)}}, typeText},
              {"input.typeText", "65537 characters", json{{"text", repeat("中", 65537)}}, typeText},
              {"input.getBindings", "params null", nullptr, handler("input.getBindings")},
              {"input.key", "params null", nullptr, handler("input.key")},
          }));
}

// The small modules, one table.
TEST(ParamsSnapshot, Others) {
  expectStored(
      "other_params.txt",
      render({
          {"cartridges.load", described(req::cartridges::cartridgeParams().load)},
          {"cartridges.parseHeader", described(req::cartridges::cartridgeParams().parseHeader)},
          {"debug.hello", described(req::debug::debugParams().hello)},
          {"debug.subscribe", described(req::debug::debugParams().subscribe)},
          {"debug.unsubscribe", described(req::debug::debugParams().unsubscribe)},
          {"devices.list", described(velbra::logic::devices::deviceRecords().listParams)},
          {"devices.setAttachment",
           described(velbra::logic::devices::deviceRecords().setAttachmentParams)},
          {"mappers.info", described(req::mappers::mapperRecords().idParams)},
          {"mappers.install", described(req::mappers::mapperRecords().installParams)},
          {"mappers.uninstall", described(req::mappers::mapperRecords().idParams)},
          {"mappers.setEnabled", described(req::mappers::mapperRecords().setEnabledParams)},
          {"output.setVolume", described(req::output::outputRecords().setVolumeParams)},
          {"output.setAudioMode", described(req::output::outputRecords().setAudioModeParams)},
          {"output.screenshot", described(req::output::outputRecords().screenshotParams)},
          {"preferences.set", described(req::preferences::preferenceRecords().setParams)},
          {"preferences.reset", described(req::preferences::preferenceRecords().resetParams)},
      }));
}

}  // namespace
}  // namespace requests_params_snapshot_test
