// The device settings controller over the scripted core: loading and listing, which replies
// count, the whole attachment written on every change, and what the listeners are told.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell_kit/fake_shell_api.hpp"
#include "shell_kit/scripted_core.hpp"
#include "velbra/shell/logic/devices/device_settings_controller.hpp"
#include "velbra/shell/logic/devices/devices_module.hpp"

namespace velbra::win32::logic {
namespace {

using contracts::CoreStatus;
using contracts::DeviceChoice;
using nlohmann::json;
using testsupport::FakeShellApi;
using testsupport::ScriptedCore;

json endpoint(const std::string& id, const std::string& name) {
  return {{"id", id}, {"name", name}};
}

json tape(const std::string& source, json input = nullptr, json output = nullptr,
          bool inputConnected = false) {
  json t = {{"source", source}, {"inputConnected", inputConnected}, {"outputConnected", false}};
  if (!input.is_null()) t["input"] = std::move(input);
  if (!output.is_null()) t["output"] = std::move(output);
  return {{"tape", std::move(t)}};
}

json devices(std::vector<json> list) {
  return {{"devices", std::move(list)}};
}

const json kInputs = devices({{{"id", "in1"}, {"name", "Line In"}, {"available", true}},
                              {{"id", "in2"}, {"name", "USB Mic"}, {"available", false}}});
const json kOutputs = devices({{{"id", "out1"}, {"name", "Speakers"}, {"available", true}}});

class DeviceSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsubscribe = controller.subscribe([this] { ++calls; });
  }
  // Attaches and answers the first load and both listings.
  void loadWith(const json& attachment, const json& inputs = kInputs,
                const json& outputs = kOutputs) {
    detach = controller.attach(shell);
    core.answer("devices.getAttachments", ScriptedCore::ok(attachment));
    core.answer("devices.list", ScriptedCore::ok(inputs));
    core.answer("devices.list", ScriptedCore::ok(outputs));
    calls = 0;
  }
  json lastSetParams() const {
    for (auto it = core.sent.rbegin(); it != core.sent.rend(); ++it)
      if (it->method == "devices.setAttachment") return it->params;
    return nullptr;
  }

  ScriptedCore core;
  FakeShellApi shell;
  DeviceSettingsController controller{core, core};
  std::function<void()> unsubscribe;
  std::function<void()> detach;
  int calls = 0;
};

TEST_F(DeviceSettingsTest, LoadsTheAttachmentThenListsBothDirections) {
  detach = controller.attach(shell);
  ASSERT_EQ(core.methods(), std::vector<std::string>{"devices.getAttachments"});
  EXPECT_EQ(controller.view().status, contracts::kDeviceSettingsEmpty);
  core.answer("devices.getAttachments",
              ScriptedCore::ok(tape("physical", endpoint("in1", "Line In"))));
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(core.sent.size(), 3u);
  EXPECT_EQ(core.sent[1].params, (json{{"kind", "audioInput"}}));
  EXPECT_EQ(core.sent[2].params, (json{{"kind", "audioOutput"}}));
  core.answer(1, ScriptedCore::ok(kInputs));
  core.answer(2, ScriptedCore::ok(kOutputs));
  EXPECT_EQ(calls, 3);

  const auto view = controller.view();
  EXPECT_EQ(view.status, contracts::kDeviceSettingsLoaded);
  EXPECT_TRUE(view.physical);
  EXPECT_EQ(view.inputChoices,
            (std::vector<DeviceChoice>{{"in1", "Line In"}, {"in2", "USB Mic（已禁用或未插入）"}}));
  EXPECT_EQ(view.selectedInput, "in1");
  EXPECT_EQ(view.inputHint, "所选的声音输入设备无法打开，可能被其他程序占用。");
  EXPECT_EQ(view.outputChoices, (std::vector<DeviceChoice>{{"out1", "Speakers"}}));
  EXPECT_EQ(view.outputHint, "");
}

TEST_F(DeviceSettingsTest, FailedAndUnreadableLoadsListNothing) {
  struct Case {
    const char* what;
    ScriptedCore::Reply reply;
    const char* errorText;
  };
  const Case cases[] = {
      {"failed", ScriptedCore::fail("devices.x", "设备服务不可用"), "设备服务不可用"},
      {"failed without a message", ScriptedCore::fail("devices.x", ""), "操作失败。"},
      {"an unknown source", ScriptedCore::ok(tape("cassette")), "操作失败。"},
      {"no tape", ScriptedCore::ok(json::object()), "操作失败。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedCore script;
    DeviceSettingsController subject(script, script);
    subject.attach(shell);
    script.answer("devices.getAttachments", c.reply);
    contracts::DeviceSettingsView failed;
    failed.status = contracts::kDeviceSettingsFailed;
    failed.errorText = c.errorText;
    EXPECT_EQ(subject.view(), failed);
    EXPECT_EQ(script.sent.size(), 1u) << "no listing after a failed load";
    subject.setTapeSource(true);
    subject.refreshDevices();
    EXPECT_EQ(script.sent.size(), 1u) << "nothing to change";
  }
}

TEST_F(DeviceSettingsTest, OnlyTheNewestLoadCountsButListingsAlwaysDo) {
  detach = controller.attach(shell);
  core.setStatus(CoreStatus::running);  // a second load
  ASSERT_EQ(core.count("devices.getAttachments"), 2u);
  core.answer(1, ScriptedCore::ok(tape("virtual")));
  core.answer(0, ScriptedCore::ok(tape("physical")));
  EXPECT_FALSE(controller.view().physical) << "the older load's reply is dropped";
  ASSERT_EQ(core.count("devices.list"), 2u);

  // A listing that arrives after a newer load started still fills its list.
  core.emit("unrelated");
  core.setStatus(CoreStatus::running);
  core.answer("devices.list", ScriptedCore::ok(kInputs));
  EXPECT_EQ(controller.view().inputChoices.size(), 2u);

  // A load answered after the core stopped is dropped; the view is empty meanwhile.
  core.setStatus(CoreStatus::stopped);
  EXPECT_EQ(controller.view(), contracts::DeviceSettingsView{});
  core.answer("devices.getAttachments", ScriptedCore::ok(tape("physical")));
  EXPECT_EQ(controller.view().status, contracts::kDeviceSettingsEmpty);
}

TEST_F(DeviceSettingsTest, EveryChangeSendsTheWholeAttachment) {
  loadWith(tape("virtual", endpoint("gone", "Old Card"), endpoint("out1", "Speakers")));
  struct Case {
    const char* what;
    std::function<void()> change;
    json sent;  // null: nothing is sent
  };
  const Case cases[] = {
      {"a listed but unavailable input", [&] { controller.setInputDevice("in2"); },
       tape("virtual", endpoint("in2", "USB Mic"), endpoint("out1", "Speakers")).at("tape")},
      {"an input known nowhere", [&] { controller.setInputDevice("nowhere"); }, nullptr},
      {"the stored absent input again", [&] { controller.setInputDevice("gone"); },
       tape("virtual", endpoint("gone", "Old Card"), endpoint("out1", "Speakers")).at("tape")},
      {"no input", [&] { controller.setInputDevice(""); },
       tape("virtual", nullptr, endpoint("out1", "Speakers")).at("tape")},
      {"physical keeps the absent input", [&] { controller.setTapeSource(true); },
       tape("physical", endpoint("gone", "Old Card"), endpoint("out1", "Speakers")).at("tape")},
      {"no output", [&] { controller.setOutputDevice(""); },
       tape("virtual", endpoint("gone", "Old Card")).at("tape")},
      {"an output known nowhere", [&] { controller.setOutputDevice("in1"); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = core.sent.size();
    c.change();
    if (c.sent.is_null()) {
      EXPECT_EQ(core.sent.size(), before);
      continue;
    }
    ASSERT_EQ(core.sent.size(), before + 1);
    json expected = c.sent;
    expected.erase("inputConnected");
    expected.erase("outputConnected");
    EXPECT_EQ(core.sent.back().params, (json{{"tape", expected}}));
    // Unanswered: the stored attachment is still the loaded one for the next case.
  }
}

TEST_F(DeviceSettingsTest, AfterEverySetReplyTheListenersHearOnce) {
  loadWith(tape("virtual", nullptr, endpoint("out1", "Speakers")));
  // Success without a change.
  controller.setTapeSource(false);
  core.answer("devices.setAttachment",
              ScriptedCore::ok(tape("virtual", nullptr, endpoint("out1", "Speakers"))));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(shell.notices.empty());

  // Refused: the stored attachment stays and the controls are told to show it again.
  controller.setTapeSource(true);
  core.answer("devices.setAttachment",
              ScriptedCore::fail("devices.invalidAttachment", "设备接入设置不正确"));
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(shell.noticeTexts(), std::vector<std::string>{"设备接入设置失败：设备接入设置不正确"});
  EXPECT_EQ(shell.notices[0].kind, 3u);
  EXPECT_FALSE(controller.view().physical);

  // Taken: the reply's attachment, with its connection flags, is the one kept.
  controller.setInputDevice("in1");
  EXPECT_EQ(lastSetParams()["tape"]["input"], endpoint("in1", "Line In"));
  core.answer("devices.setAttachment", ScriptedCore::ok(tape("physical", endpoint("in1", "Line In"),
                                                             endpoint("out1", "Speakers"), true)));
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(controller.view().physical);
  EXPECT_EQ(controller.view().inputHint, "");

  // A success without a readable tape changes nothing, but still tells.
  controller.setTapeSource(false);
  core.answer("devices.setAttachment", ScriptedCore::ok(json::object()));
  EXPECT_EQ(calls, 4);
  EXPECT_TRUE(controller.view().physical);
  EXPECT_EQ(controller.view().status, contracts::kDeviceSettingsLoaded);
}

TEST_F(DeviceSettingsTest, AFailedListingShowsItsErrorAndKeepsItsOldList) {
  loadWith(tape("virtual", nullptr, endpoint("out1", "Speakers")));
  controller.refreshDevices();
  ASSERT_EQ(core.count("devices.list"), 4u);
  core.answer("devices.list", ScriptedCore::ok(devices({{{"id", "in9"}, {"name", "New Mic"}}})));
  core.answer("devices.list",
              ScriptedCore::fail("devices.enumerationFailed", "无法列出声音设备：没有声卡"));
  auto view = controller.view();
  EXPECT_EQ(view.inputChoices, (std::vector<DeviceChoice>{{"in9", "New Mic"}}));
  EXPECT_EQ(view.inputHint, "");
  EXPECT_EQ(view.outputChoices, (std::vector<DeviceChoice>{{"out1", "Speakers"}}));
  EXPECT_EQ(view.outputHint, "无法列出声音输出设备：无法列出声音设备：没有声卡");

  // An unreadable listing counts as failed with the controller's sentence; a good one clears it.
  controller.refreshDevices();
  core.answer("devices.list", ScriptedCore::ok({{"devices", json::object()}}));
  core.answer("devices.list", ScriptedCore::ok(kOutputs));
  view = controller.view();
  EXPECT_EQ(view.inputHint, "无法列出声音输入设备：操作失败。");
  EXPECT_EQ(view.inputChoices.size(), 1u);
  EXPECT_EQ(view.outputHint, "");
}

TEST_F(DeviceSettingsTest, EventsStoppingAndRestartingTheCore) {
  detach = controller.attach(shell);
  core.answer("devices.getAttachments", ScriptedCore::fail("devices.x", "坏了"));
  calls = 0;
  // An event replaces a failed load without listing anything.
  core.emit("devices.attachmentsChanged", tape("physical", endpoint("in1", "Line In")));
  EXPECT_EQ(controller.view().status, contracts::kDeviceSettingsLoaded);
  EXPECT_EQ(controller.view().errorText, "");
  EXPECT_EQ(core.count("devices.list"), 0u);
  EXPECT_EQ(calls, 1);
  // The same attachment again, or one that does not read, tells nobody.
  core.emit("devices.attachmentsChanged", tape("physical", endpoint("in1", "Line In")));
  core.emit("devices.attachmentsChanged", {{"tape", {{"source", "tape"}}}});
  core.emit("devices.other", tape("virtual"));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(controller.view().physical);

  // Stopping empties the view and the lists; running again reloads and lists anew.
  controller.refreshDevices();
  core.answer("devices.list", ScriptedCore::ok(kInputs));
  core.setStatus(CoreStatus::stopped);
  EXPECT_EQ(controller.view(), contracts::DeviceSettingsView{});
  EXPECT_EQ(calls, 3);
  core.answer("devices.list",
              ScriptedCore::ok(kOutputs));  // a listing still counts, but shows nothing
  EXPECT_EQ(controller.view(), contracts::DeviceSettingsView{});
  core.setStatus(CoreStatus::running);
  core.answer("devices.getAttachments", ScriptedCore::ok(tape("virtual")));
  core.answer("devices.list", ScriptedCore::ok(kInputs));
  const auto view = controller.view();
  EXPECT_EQ(view.status, contracts::kDeviceSettingsLoaded);
  EXPECT_EQ(view.inputChoices.size(), 2u);
  EXPECT_EQ(view.outputChoices.size(), 1u) << "kept from the listing answered while stopped";
}

TEST_F(DeviceSettingsTest, DetachedItSendsNothingAndDropsLateReplies) {
  loadWith(tape("virtual"));
  controller.setTapeSource(true);
  detach();
  core.answer("devices.setAttachment", ScriptedCore::fail("devices.invalidAttachment", "不行"));
  EXPECT_TRUE(shell.notices.empty());
  EXPECT_EQ(calls, 0);
  const auto before = core.sent.size();
  controller.setTapeSource(true);
  controller.refreshDevices();
  EXPECT_EQ(core.sent.size(), before);
  EXPECT_EQ(core.subscriptions(), 0u);
  unsubscribe();
  unsubscribe();  // harmless twice
}

TEST(DevicesModule, OneDialogOneCommandInTheSettingsMenu) {
  ScriptedCore core;
  FakeShellApi shell;
  DeviceSettingsController controller(core, core);
  const auto module = createDevicesModule(controller);
  EXPECT_EQ(module.name, "devices");
  ASSERT_EQ(module.dialogs.size(), 1u);
  const auto& dialog = module.dialogs[0];
  EXPECT_EQ(dialog.id, "devices.attachments");
  EXPECT_EQ(dialog.title, "设备接入");
  EXPECT_EQ(std::vector<int>({dialog.width, dialog.height, dialog.minWidth, dialog.minHeight}),
            std::vector<int>({0, 0, 0, 0}));
  EXPECT_TRUE(dialog.minWidthFromContent);
  EXPECT_TRUE(dialog.minHeightFromContent);
  EXPECT_FALSE(dialog.showInTaskbar);
  EXPECT_FALSE(dialog.fixedWhenOwned);

  ASSERT_EQ(module.commands.size(), 1u);
  const auto& command = module.commands[0];
  EXPECT_EQ(command.id, "devices.openAttachments");
  EXPECT_EQ(command.titleProvider(), "设备接入");
  EXPECT_EQ(command.defaultChord, "");
  EXPECT_EQ(command.bindingTitle + command.group, "");
  EXPECT_FALSE(command.isEnabled || command.isChecked);
  command.action(shell);
  EXPECT_EQ(shell.calls, std::vector<std::string>{"openDialog devices.attachments"});

  ASSERT_EQ(module.menuEntries.size(), 1u);
  EXPECT_EQ(module.menuEntries[0].menu, "settings");
  EXPECT_EQ(module.menuEntries[0].commandId, "devices.openAttachments");
  EXPECT_FALSE(module.menuEntries[0].submenu);
  EXPECT_TRUE(module.statusItems.empty() && module.panelTabs.empty() &&
              module.titleBarItems.empty() && module.fileHandlers.empty() && !module.displayArea);

  // Attaching reads the attachment at once, before the dialog ever opens.
  auto detach = module.attach(shell);
  EXPECT_EQ(core.methods(), std::vector<std::string>{"devices.getAttachments"});
  detach();
  EXPECT_EQ(core.subscriptions(), 0u);
}

}  // namespace
}  // namespace velbra::win32::logic
