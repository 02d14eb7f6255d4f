// The device settings readers, the setAttachment params and the dialog's texts and choices.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "velbra/shell/logic/devices/device_settings_records.hpp"

namespace velbra::win32::logic {
namespace {

using contracts::DeviceChoice;
using nlohmann::json;

const std::string kReal = "所选的声音输入设备";

TEST(TapeAttachmentReader, SourceMustBeExactAndEndpointsNeedAnId) {
  struct Case {
    const char* what;
    json value;
    bool readable;
    bool physical;
    std::optional<AudioEndpoint> input;
    std::optional<AudioEndpoint> output;
    bool inputConnected;
  };
  const Case cases[] = {
      {"not an object", json::array(), false, false, {}, {}, false},
      {"no source", {{"inputConnected", true}}, false, false, {}, {}, false},
      {"capitalised source", {{"source", "Physical"}}, false, false, {}, {}, false},
      {"source of another type", {{"source", 1}}, false, false, {}, {}, false},
      {"virtual, nothing chosen", {{"source", "virtual"}}, true, false, {}, {}, false},
      {"physical with an empty input id",
       {{"source", "physical"}, {"input", {{"id", ""}, {"name", "Mic"}}}, {"inputConnected", true}},
       true,
       true,
       {},
       {},
       true},
      {"both endpoints, a nameless one accepted",
       {{"source", "physical"},
        {"input", {{"id", "in1"}, {"name", "Line In"}}},
        {"output", {{"id", "out1"}}},
        {"inputConnected", "true"}},
       true,
       true,
       AudioEndpoint{"in1", "Line In"},
       AudioEndpoint{"out1", ""},
       false},
      {"an endpoint that is not an object",
       {{"source", "virtual"}, {"output", "out1"}},
       true,
       false,
       {},
       {},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto state = readTapeAttachmentState(c.value);
    ASSERT_EQ(state.has_value(), c.readable);
    if (!state) continue;
    EXPECT_EQ(state->physical, c.physical);
    EXPECT_EQ(state->input, c.input);
    EXPECT_EQ(state->output, c.output);
    EXPECT_EQ(state->inputConnected, c.inputConnected);
  }
}

TEST(DeviceListReader, SkipsBadItemsAndOnlyABooleanMakesADeviceUnavailable) {
  const auto list = readDeviceList({{"devices",
                                     {"a string",
                                      {{"name", "no id"}},
                                      {{"id", "a"}, {"name", "A"}},
                                      {{"id", "b"}, {"name", "B"}, {"available", 0}},
                                      {{"id", "c"}, {"name", "C"}, {"available", false}},
                                      {{"id", "d"},
                                       {"name", "D"},
                                       {"available", false},
                                       {"unavailableReason", "需要 Windows 11"},
                                       {"isDefault", true}}}}});
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 4u);
  const std::vector<std::pair<std::string, bool>> expected = {
      {"a", true}, {"b", true}, {"c", false}, {"d", false}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*list)[i].id, expected[i].first);
    EXPECT_EQ((*list)[i].available, expected[i].second) << expected[i].first;
  }
  EXPECT_EQ((*list)[3].unavailableReason, "需要 Windows 11");

  const auto empty = readDeviceList({{"devices", json::array()}});
  ASSERT_TRUE(empty) << "an empty list is a valid reading";
  EXPECT_TRUE(empty->empty());
  for (const json& unreadable :
       {json::object(), json{{"devices", json::object()}}, json::array(), json(nullptr)}) {
    EXPECT_FALSE(readDeviceList(unreadable)) << unreadable.dump();
  }
}

TEST(SetAttachmentParams, CarriesOnlyTheChosenDirections) {
  EXPECT_EQ(setAttachmentParams(false, std::nullopt, std::nullopt),
            (json{{"tape", {{"source", "virtual"}}}}));
  EXPECT_EQ(setAttachmentParams(true, AudioEndpoint{"in", "Mic"}, std::nullopt),
            (json{{"tape", {{"source", "physical"}, {"input", {{"id", "in"}, {"name", "Mic"}}}}}}));
  EXPECT_EQ(
      setAttachmentParams(false, AudioEndpoint{"in", "Mic"}, AudioEndpoint{"out", "Speakers"}),
      (json{{"tape",
             {{"source", "virtual"},
              {"input", {{"id", "in"}, {"name", "Mic"}}},
              {"output", {{"id", "out"}, {"name", "Speakers"}}}}}}));
}

TEST(DeviceChoices, AnAbsentChoiceComesFirstAndUnavailableDevicesSayWhy) {
  const std::vector<AudioDeviceEntry> devices = {{"a", "Line In", true, ""},
                                                 {"b", "USB Mic", false, ""},
                                                 {"c", "其他程序的声音", false, "需要 Windows 11"}};
  EXPECT_EQ(deviceChoices(std::nullopt, devices),
            (std::vector<DeviceChoice>{{"a", "Line In"},
                                       {"b", "USB Mic（已禁用或未插入）"},
                                       {"c", "其他程序的声音（需要 Windows 11）"}}));
  EXPECT_EQ(deviceChoices(AudioEndpoint{"b", "stored name"}, devices).size(), 3u)
      << "a listed choice adds nothing";
  const std::vector<AudioDeviceEntry> two = {{"a", "Line In", true, ""},
                                             {"e", "Headset", true, ""}};
  EXPECT_EQ(deviceChoices(AudioEndpoint{"gone", "Old Card"}, two),
            (std::vector<DeviceChoice>{
                {"gone", "Old Card（未连接）"}, {"a", "Line In"}, {"e", "Headset"}}));
}

TEST(DeviceHint, TheFirstRuleThatAppliesGivesTheText) {
  const std::vector<AudioDeviceEntry> listed = {{"ok", "Line In", true, ""},
                                                {"off", "USB Mic", false, ""},
                                                {"win", "Loopback", false, "需要 Windows 11"}};
  const std::vector<AudioDeviceEntry> onlyUnavailable = {{"off", "USB Mic", false, ""}};
  const AudioEndpoint ok{"ok", "Line In"};
  struct Case {
    const char* what;
    std::optional<AudioEndpoint> chosen;
    std::vector<AudioDeviceEntry> devices;
    std::string listError;
    bool connected;
    bool physical;
    std::string hint;
  };
  const Case cases[] = {
      {"a failed listing wins", ok, listed, "无法列出声音设备：没有声卡", true, true,
       "无法列出声音输入设备：无法列出声音设备：没有声卡"},
      {"nothing chosen, something available", std::nullopt, listed, "", false, true, ""},
      {"nothing chosen, empty list", std::nullopt, {}, "", false, false, "没有可用的声音输入设备"},
      {"nothing chosen, only unavailable", std::nullopt, onlyUnavailable, "", false, true,
       "没有可用的声音输入设备"},
      {"chosen but absent", AudioEndpoint{"gone", "Old"}, listed, "", false, true,
       kReal + "没有连接，接上后会自动接入。"},
      {"chosen and disabled", AudioEndpoint{"off", "USB Mic"}, listed, "", false, true,
       kReal + "已禁用或没有插入，在系统的声音设置里启用或插好后会自动接入。"},
      {"chosen, unusable here", AudioEndpoint{"win", "Loopback"}, listed, "", false, false,
       kReal + "需要 Windows 11，当前系统用不了。"},
      {"physical, failed to open", ok, listed, "", false, true,
       kReal + "无法打开，可能被其他程序占用。"},
      {"virtual never opens it", ok, listed, "", false, false, ""},
      {"physical and connected", ok, listed, "", true, true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deviceHint(kInputRole, c.chosen, c.devices, c.listError, c.connected, c.physical),
              c.hint)
        << c.what;
  }
  EXPECT_EQ(deviceHint(kOutputRole, std::nullopt, {}, "", false, false), "没有可用的声音输出设备");
}

TEST(AttachmentView, ComposesBothDirectionsFromTheAttachment) {
  TapeAttachmentState state;
  state.physical = true;
  state.input = AudioEndpoint{"gone", "Old Card"};
  state.output = AudioEndpoint{"spk", "Speakers"};
  state.outputConnected = true;
  const std::vector<AudioDeviceEntry> inputs = {{"a", "Line In", true, ""}, {"b", "Mic", true, ""}};
  const std::vector<AudioDeviceEntry> outputs = {{"spk", "Speakers", true, ""}};
  const auto view = attachmentView(state, inputs, "", outputs, "");
  EXPECT_TRUE(view.physical);
  EXPECT_EQ(
      view.sourceDescription,
      "磁带接口直接连到电脑的声音输入与声音输出：输入接真录音机的放音端，输出接真录音机的录音端；"
      "这时不能载入磁带、播放或录音。");
  EXPECT_EQ(view.inputChoices.size(), 3u);
  EXPECT_EQ(view.inputChoices[0].label, "Old Card（未连接）");
  EXPECT_EQ(view.selectedInput, "gone");
  EXPECT_EQ(view.inputHint, "所选的声音输入设备没有连接，接上后会自动接入。");
  EXPECT_EQ(view.outputChoices, (std::vector<DeviceChoice>{{"spk", "Speakers"}}));
  EXPECT_EQ(view.selectedOutput, "spk");
  EXPECT_EQ(view.outputHint, "");

  const auto none = attachmentView(std::nullopt, {}, "", outputs, "");
  EXPECT_FALSE(none.physical);
  EXPECT_EQ(none.sourceDescription, "载入声音文件当磁带，由模拟器播放与录音。");
  EXPECT_EQ(none.selectedInput, "");
  EXPECT_EQ(none.inputHint, "没有可用的声音输入设备");
  EXPECT_EQ(none.outputHint, "");
}

}  // namespace
}  // namespace velbra::win32::logic
