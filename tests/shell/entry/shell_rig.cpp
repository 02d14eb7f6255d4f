#include "shell_rig.hpp"

#include "velbra/shell/entry/cartridge_handlers.hpp"
#include "velbra/shell/entry/file_manager_handlers.hpp"
#include "velbra/shell/entry/machine_handlers.hpp"
#include "velbra/shell/entry/media_handlers.hpp"
#include "velbra/shell/entry/preference_handlers.hpp"
#include "velbra/shell/entry/system_handlers.hpp"

namespace velbra::tests::shellrequests {

using namespace win32::entry;

ShellRig::ShellRig() {
  // The composition root's order.
  router.add(createCartridgeHandlers({gateway, dialog, dropped, recent}));
  router.add(createMachineHandlers({gateway, dialog, romDirectory, romArchive, "/data/roms"}));
  router.add(createMapperHandlers({gateway, dialog}));
  router.add(createMediaHandlers({gateway, dialog, dropped, opener}));
  router.add(createFileManagerHandlers({gateway, dialog, dropped, opener, shellState, recent}));
  router.add(createPreferenceHandlers({dialog}));
  router.add(createSystemHandlers({logDirectory, help, updater}));
  router.add(createDebugHandlers({dialog, skill}));
}

std::shared_ptr<Replies> ShellRig::call(const std::string& method, json params) {
  auto replies = std::make_shared<Replies>();
  router.request(method, std::move(params),
                 [replies](CoreReply reply) { replies->received.push_back(std::move(reply)); });
  return replies;
}

void expectSuccess(const CoreReply& reply, const json& result) {
  EXPECT_TRUE(reply.ok) << reply.code << " " << reply.message;
  EXPECT_EQ(reply.result, result);
  EXPECT_EQ(reply.code, "");
  EXPECT_EQ(reply.message, "");
}

void expectError(const CoreReply& reply, const std::string& code, const std::string& message) {
  EXPECT_FALSE(reply.ok);
  EXPECT_TRUE(reply.result.is_null());
  EXPECT_EQ(reply.code, code);
  EXPECT_EQ(reply.message, message);
}

json dialogJson(const win32::contracts::FileDialogRequest& request) {
  std::vector<json> filters;
  for (const auto& f : request.filters) filters.push_back(filter(f.name, f.extensions));
  return dialog(request.title, filters, request.purpose,
                request.directory ? json(*request.directory) : json(nullptr),
                request.defaultName ? json(*request.defaultName) : json(nullptr));
}

json filter(const std::string& name, const std::vector<std::string>& extensions) {
  return {{"name", name}, {"extensions", extensions}};
}

json dialog(const std::string& title, const std::vector<json>& filters, const std::string& purpose,
            json directory, json defaultName) {
  return {{"title", title},
          {"filters", filters},
          {"purpose", purpose},
          {"directory", std::move(directory)},
          {"defaultName", std::move(defaultName)}};
}

void expectRefused(const std::vector<BadParams>& cases) {
  for (const auto& bad : cases) {
    SCOPED_TRACE(std::string(bad.method) + " " + bad.params.dump());
    ShellRig rig;
    rig.dropped.paths = {{1, "/in/a.nes"}, {2, "/in/b.dsk"}};
    auto replies = rig.call(bad.method, bad.params);
    expectError(replies->only(), "core.invalidParams", std::string("请求参数不正确：") + bad.text);
    EXPECT_EQ(rig.dialog.shown(), 0u);
    EXPECT_EQ(rig.dropped.lookups, 0);
    EXPECT_EQ(rig.gateway.total, 0);
    EXPECT_TRUE(rig.errors.entries.empty());
  }
}

}  // namespace velbra::tests::shellrequests
