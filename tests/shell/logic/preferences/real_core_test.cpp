// The settings controllers over the real in-process core, through the shell's router: the debug
// service switched on and off from the preferences (its endpoint file and the MCP address curl
// reaches with the token), sound devices chosen on SDL's disk driver and refused on its dummy
// driver, preferences edited, refused and restored, and the user-data move started.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "preference_rows.hpp"
#include "real_core_rig.hpp"
#include "user_data_fakes.hpp"
#include "velbra/shell/logic/debug/debug_controller.hpp"
#include "velbra/shell/logic/devices/device_settings_controller.hpp"
#include "velbra/shell/logic/preferences/preferences_controller.hpp"
#include "velbra/shell/logic/preferences/preferences_module.hpp"

namespace velbra::win32::logic {
namespace {

using contracts::PreferencesStatus;
using nlohmann::json;
using tests::settings::RealCoreRig;
using tests::settings::rowOf;
namespace fs = std::filesystem;

const std::string kDiskInput = "disk:System audio capture device";
const std::string kDiskOutput = "disk:System audio output device";

// A loopback port nobody listens on right now.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return 0;
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

struct HttpAnswer {
  int status = 0;
  std::string body;
};

// POSTs one JSON-RPC message with curl; every argument is the test's own.
HttpAnswer curlPost(const std::string& url, const std::string& token, const std::string& body) {
  std::string command =
      "curl -s --max-time 30 -o - -w '\\n%{http_code}' -H 'Content-Type: application/json' "
      "-H 'Accept: application/json, text/event-stream' ";
  if (!token.empty()) command += "-H 'Authorization: Bearer " + token + "' ";
  command += "--data-binary '" + body + "' '" + url + "'";
  HttpAnswer answer;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return answer;
  char buffer[4096];
  std::string out;
  while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  const auto split = out.rfind('\n');
  if (split == std::string::npos) return answer;
  answer.body = out.substr(0, split);
  answer.status = std::atoi(out.c_str() + split + 1);
  return answer;
}

struct ClientRun {
  int status = -1;
  std::string output;
};

// Runs a program to its end with its standard output (and errors) captured; every argument is
// the test's own.
ClientRun runClient(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& arg : argv) command += "'" + arg + "' ";
  command += "2>&1";
  ClientRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string valueOf(const PreferencesController& preferences, const std::string& id) {
  const auto view = preferences.view();
  const auto* row = rowOf(view, id);
  return row ? row->valueText : "<no row>";
}

bool hasChoice(const std::vector<contracts::DeviceChoice>& choices, const std::string& id) {
  for (const auto& choice : choices)
    if (choice.id == id) return true;
  return false;
}

class SettingsOverTheRealCore : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIOFILEIN"})
      ::unsetenv(name);
  }
  // SDL reads its driver when the core's first sound session starts.
  void useAudioDriver(const char* driver) { ::setenv("SDL_AUDIODRIVER", driver, 1); }
};

TEST_F(SettingsOverTheRealCore, TheDebugServiceSwitchedOnAndOffFromThePreferences) {
  useAudioDriver("dummy");
  RealCoreRig rig;
  ASSERT_TRUE(rig.boot()) << rig.gateway.status().error;
  PreferencesController preferences(rig.router, rig.gateway);
  DebugController debug(rig.router, rig.gateway,
                        [&rig] { return debugEndpointToken(rig.userData()); });
  auto detachPreferences = preferences.attach(rig.shell);
  auto detachDebug = debug.attach(rig.shell);
  ASSERT_TRUE(rig.pumpUntil(
      [&] { return preferences.view().status == PreferencesStatus::ready && debug.status(); }));
  EXPECT_FALSE(debug.status()->enabled);
  EXPECT_FALSE(debugStatusItem(debug.status())) << "no status item while the service is off";
  const auto endpointFile = rig.userData() / "run" / "debug-endpoint.json";
  EXPECT_FALSE(fs::exists(endpointFile));

  const int port = freePort();
  ASSERT_NE(port, 0);
  EXPECT_EQ(preferences.commitText("debug.port", std::to_string(port)), "");
  ASSERT_TRUE(
      rig.pumpUntil([&] { return valueOf(preferences, "debug.port") == std::to_string(port); }));
  const int changesBefore = rig.shell.viewChanges;
  preferences.setFlag("debug.enabled", true);
  ASSERT_TRUE(rig.pumpUntil([&] { return debug.status() && debug.status()->listening; }))
      << (debug.status() ? debug.status()->error : "no status");
  EXPECT_GT(rig.shell.viewChanges, changesBefore);
  EXPECT_EQ(valueOf(preferences, "debug.enabled"), "true");
  EXPECT_EQ(debug.status()->port, port);
  const auto item = debugStatusItem(debug.status());
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text, "调试模式");
  EXPECT_EQ(item->tooltip, "调试服务：ws://127.0.0.1:" + std::to_string(port));

  // The endpoint file names the port and the token; the address the dialog shows is reached.
  ASSERT_TRUE(rig.pumpUntil([&] { return fs::exists(endpointFile); }));
  std::ifstream in(endpointFile);
  const auto endpoint = json::parse(in, nullptr, false);
  ASSERT_TRUE(endpoint.is_object()) << endpointFile;
  EXPECT_EQ(endpoint.value("port", 0), port);
  const auto token = endpoint.value("token", std::string{});
  ASSERT_FALSE(token.empty());
  const std::string address = "http://127.0.0.1:" + valueOf(preferences, "debug.port") + "/mcp";
  const std::string initialize =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
      R"("capabilities":{},"clientInfo":{"name":"curl","version":"1"}}})";
  const auto answer = curlPost(address, token, initialize);
  ASSERT_EQ(answer.status, 200) << answer.body;
  const auto reply = json::parse(answer.body, nullptr, false);
  ASSERT_TRUE(reply.is_object()) << answer.body;
  EXPECT_TRUE(reply["result"]["serverInfo"].is_object()) << answer.body;
  EXPECT_EQ(curlPost(address, "", initialize).status, 401) << "the token is needed";
  // A real MCP client given exactly what the MCP row copies connects and sees the tools.
  const auto pasted = rig.userData() / "pasted.json";
  std::ofstream(pasted) << debug.mcpClientConfiguration(address);
  const auto client = runClient({VELBRA_NODE, VELBRA_MCP_CONNECT_SCRIPT, pasted.string()});
  EXPECT_EQ(client.status, 0) << client.output;
  const auto listed = json::parse(client.output, nullptr, false);
  EXPECT_TRUE(listed.is_object() && listed.value("tools", 0) > 0) << client.output;
  debug.copyMcpAddress(address);
  EXPECT_EQ(rig.shell.noticeTexts().back(),
            "已复制 MCP 客户端配置：地址 " + address + " 和这次的令牌");

  // The skill package goes where the save dialog says.
  const auto package = rig.userData() / "exported.zip";
  rig.dialog.choice = package.string();
  debug.save();
  ASSERT_TRUE(rig.pumpUntil([&] { return rig.shell.notices.size() == 2; }));
  EXPECT_EQ(rig.shell.notices.back().text, "技能包已导出到 " + package.string());
  EXPECT_EQ(rig.shell.notices.back().kind, 1u);
  EXPECT_TRUE(fs::exists(package));

  // Off again: the item goes, and so does the endpoint file.
  preferences.setFlag("debug.enabled", false);
  ASSERT_TRUE(rig.pumpUntil([&] { return debug.status() && !debug.status()->enabled; }));
  EXPECT_FALSE(debugStatusItem(debug.status()));
  EXPECT_TRUE(rig.pumpUntil([&] { return !fs::exists(endpointFile); }));
  EXPECT_NE(curlPost(address, token, initialize).status, 200);
  detachDebug();
  detachPreferences();
}

TEST_F(SettingsOverTheRealCore, ASoundDeviceIsChosenOnSdlsDiskDriverAndKept) {
  useAudioDriver("disk");
  RealCoreRig rig;
  // The disk driver plays into one file and records from another.
  ::setenv("SDL_DISKAUDIOFILE", (rig.userData() / "played.raw").c_str(), 1);
  const auto recorded = rig.userData() / "recorded.raw";
  std::ofstream(recorded, std::ios::binary) << std::string(96000, '\0');
  ::setenv("SDL_DISKAUDIOFILEIN", recorded.c_str(), 1);
  ASSERT_TRUE(rig.boot()) << rig.gateway.status().error;

  DeviceSettingsController devices(rig.router, rig.gateway);
  int heard = 0;
  auto unsubscribe = devices.subscribe([&] { ++heard; });
  auto detach = devices.attach(rig.shell);
  ASSERT_TRUE(rig.pumpUntil([&] {
    const auto view = devices.view();
    return hasChoice(view.inputChoices, kDiskInput) && hasChoice(view.outputChoices, kDiskOutput);
  }));
  auto view = devices.view();
  EXPECT_EQ(view.status, contracts::kDeviceSettingsLoaded);
  EXPECT_FALSE(view.physical);
  EXPECT_EQ(view.selectedInput, "");
  EXPECT_EQ(view.inputHint, "") << "nothing chosen, a device available";
  EXPECT_EQ(view.sourceDescription, "载入声音文件当磁带，由模拟器播放与录音。");

  devices.setTapeSource(true);
  ASSERT_TRUE(rig.pumpUntil([&] { return devices.view().physical; }));
  devices.setInputDevice(kDiskInput);
  ASSERT_TRUE(rig.pumpUntil([&] { return devices.view().selectedInput == kDiskInput; }));
  devices.setOutputDevice(kDiskOutput);
  ASSERT_TRUE(rig.pumpUntil([&] { return devices.view().selectedOutput == kDiskOutput; }));
  view = devices.view();
  EXPECT_EQ(view.inputHint, "");
  EXPECT_EQ(view.outputHint, "");
  EXPECT_TRUE(rig.shell.notices.empty()) << rig.shell.noticeTexts().front();
  EXPECT_GE(heard, 4);

  // The choice is the core's now: a controller attached afresh reads it back.
  DeviceSettingsController again(rig.router, rig.gateway);
  auto detachAgain = again.attach(rig.shell);
  ASSERT_TRUE(rig.pumpUntil([&] { return hasChoice(again.view().inputChoices, kDiskInput); }));
  EXPECT_TRUE(again.view().physical);
  EXPECT_EQ(again.view().selectedInput, kDiskInput);
  EXPECT_EQ(again.view().selectedOutput, kDiskOutput);

  // Unchoosing the input through one controller reaches the other through the core's event.
  devices.setInputDevice("");
  ASSERT_TRUE(rig.pumpUntil([&] { return again.view().selectedInput.empty(); }));
  EXPECT_EQ(again.view().selectedOutput, kDiskOutput);
  devices.setTapeSource(false);
  ASSERT_TRUE(rig.pumpUntil([&] { return !again.view().physical; }));
  detachAgain();
  detach();
}

TEST_F(SettingsOverTheRealCore, TheDummyDriverListsNoDeviceAndSaysWhy) {
  useAudioDriver("dummy");
  RealCoreRig rig;
  ASSERT_TRUE(rig.boot()) << rig.gateway.status().error;
  DeviceSettingsController devices(rig.router, rig.gateway);
  auto detach = devices.attach(rig.shell);
  // Before the listings answer, nothing chosen and nothing listed reads "没有可用的…".
  const std::string failed = "无法列出声音设备：没有可用的系统声音设备";
  ASSERT_TRUE(rig.pumpUntil([&] {
    const auto view = devices.view();
    return view.inputHint == "无法列出声音输入设备：" + failed &&
           view.outputHint == "无法列出声音输出设备：" + failed;
  })) << devices.view().inputHint
      << " / " << devices.view().outputHint;
  const auto view = devices.view();
  EXPECT_EQ(view.status, contracts::kDeviceSettingsLoaded);
  EXPECT_TRUE(view.inputChoices.empty());
  EXPECT_TRUE(view.outputChoices.empty());
  detach();
}

TEST_F(SettingsOverTheRealCore, PreferencesEditedRefusedAndRestoredAndTheUserDataMoveStarted) {
  useAudioDriver("dummy");
  RealCoreRig rig;
  ASSERT_TRUE(rig.boot()) << rig.gateway.status().error;
  PreferencesController preferences(rig.router, rig.gateway);
  tests::settings::FakeUserDataLocation location;
  tests::settings::FakeDataFolder folder;
  tests::settings::FakeConfirmation confirmation;
  UserDataController userData(location, folder, confirmation);
  const auto module = createPreferencesModule(preferences, userData);
  auto detach = module.attach(rig.shell);
  ASSERT_TRUE(rig.pumpUntil([&] { return preferences.view().status == PreferencesStatus::ready; }));
  ASSERT_EQ(valueOf(preferences, "debug.port"), "5688");

  // Refused here with the range the core declared, before any request.
  EXPECT_EQ(preferences.commitText("debug.port", "80"), "请输入 1024 至 65535 之间的整数。");
  EXPECT_EQ(preferences.commitText("debug.port", "port"), "请输入整数。");
  EXPECT_EQ(preferences.commitText("debug.port", " 6001 "), "");
  ASSERT_TRUE(rig.pumpUntil([&] { return valueOf(preferences, "debug.port") == "6001"; }));
  EXPECT_TRUE(rowOf(preferences.view(), "debug.port")->modified);

  // Refused by the core: its message as an error notice, the stored value kept.
  preferences.setText("debug.port", "6002");
  ASSERT_TRUE(rig.pumpUntil([&] { return !rig.shell.notices.empty(); }));
  EXPECT_EQ(rig.shell.notices[0].kind, 3u);
  EXPECT_FALSE(rig.shell.notices[0].text.empty());
  EXPECT_EQ(valueOf(preferences, "debug.port"), "6001");

  // A folder picked for a folder setting is stored.
  const auto chosen = rig.userData() / "debug-out";
  fs::create_directories(chosen);
  rig.dialog.choice = chosen.string();
  preferences.pickDirectory("debug.outputDirectory");
  ASSERT_TRUE(rig.pumpUntil(
      [&] { return valueOf(preferences, "debug.outputDirectory") == chosen.string(); }));

  // Defaults restored.
  preferences.reset("debug.port");
  preferences.reset("debug.outputDirectory");
  ASSERT_TRUE(rig.pumpUntil([&] {
    return valueOf(preferences, "debug.port") == "5688" &&
           valueOf(preferences, "debug.outputDirectory").empty();
  }));
  EXPECT_FALSE(rowOf(preferences.view(), "debug.port")->modified);

  // The move to the folder beside the program: asked, started, and this instance quits.
  userData.switchDirectory();
  ASSERT_EQ(confirmation.questions.size(), 1u);
  EXPECT_NE(confirmation.questions[0].find("/opt/velbra/velbra-data"), std::string::npos);
  EXPECT_EQ(location.moves, std::vector<std::string>{"executable"});
  EXPECT_EQ(rig.shell.calls.back(), "quit");
  detach();
}

// A disk that cannot keep the settings (here the file's place taken by a folder, which no
// right to write gets past): each change is in effect for the run, the caller learns it was not
// saved, and the window says so once, not at every change; once a change saves, a later
// failure is told again.
TEST_F(SettingsOverTheRealCore, AChangeTheDiskCannotKeepIsInEffectAndToldOnce) {
  useAudioDriver("dummy");
  RealCoreRig rig;
  ASSERT_TRUE(rig.boot()) << rig.gateway.status().error;
  PreferencesController preferences(rig.router, rig.gateway);
  auto detach = preferences.attach(rig.shell);
  ASSERT_TRUE(rig.pumpUntil([&] { return preferences.view().status == PreferencesStatus::ready; }));
  const fs::path file = rig.userData() / "config" / "preferences.json";
  const auto spoil = [&] {
    fs::remove_all(file);
    fs::create_directories(file / "kept");
  };
  const std::string told = "无法保存首选项，设置只在本次运行里有效";
  spoil();

  std::optional<contracts::CoreReply> direct;
  rig.gateway.request("preferences.set", json{{"id", "debug.port"}, {"value", 6101}},
                      [&](contracts::CoreReply reply) { direct = std::move(reply); });
  ASSERT_TRUE(rig.pumpUntil([&] { return direct.has_value(); }));
  EXPECT_FALSE(direct->ok) << "an unsaved change was answered as saved";
  EXPECT_EQ(direct->code, "preferences.saveFailed");
  EXPECT_EQ(direct->message, told);

  for (const char* port : {"6102", "6103"}) {
    ASSERT_EQ(preferences.commitText("debug.port", port), "");
    ASSERT_TRUE(rig.pumpUntil([&] { return valueOf(preferences, "debug.port") == port; }));
  }
  ASSERT_TRUE(rig.pumpUntil([&] { return !rig.shell.notices.empty(); }));
  EXPECT_EQ(rig.shell.noticeTexts(), std::vector<std::string>{told});
  EXPECT_EQ(rig.shell.notices[0].kind, 3u);

  fs::remove_all(file);
  ASSERT_EQ(preferences.commitText("debug.port", "6104"), "");
  ASSERT_TRUE(rig.pumpUntil([&] { return fs::is_regular_file(file); }));
  spoil();
  ASSERT_EQ(preferences.commitText("debug.port", "6105"), "");
  // The refused save's notice and the value's change event come in either order.
  ASSERT_TRUE(rig.pumpUntil([&] {
    return rig.shell.notices.size() == 2 && valueOf(preferences, "debug.port") == "6105";
  }));
  EXPECT_EQ(rig.shell.notices[1].text, told);
  EXPECT_EQ(valueOf(preferences, "debug.port"), "6105");
  detach();
}

}  // namespace
}  // namespace velbra::win32::logic
