// The mappers controller over a scripted core: list and detail loads and which replies count,
// the filters, the selection, install, enable and uninstall with its confirmation.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "machines_fakes.hpp"
#include "shell_kit/fake_shell_api.hpp"
#include "shell_kit/scripted_core.hpp"
#include "velbra/shell/logic/mappers/mappers_controller.hpp"

namespace velbra::win32::logic {
namespace {

using contracts::CoreStatus;
using contracts::kNoticeError;
using contracts::kNoticeSuccess;
using contracts::MapperDetailStatus;
using contracts::MappersStatus;
using nlohmann::json;
using tests::shellmachines::FakeConfirmation;
using testsupport::FakeShellApi;
using testsupport::ScriptedCore;

json summary(const std::string& id, const std::string& name, const std::string& source,
             bool enabled = true, const std::string& description = "",
             const std::string& publisher = "Velbra") {
  return {{"id", id},
          {"name", name},
          {"version", "1.0"},
          {"publisher", publisher},
          {"description", description},
          {"host", {"fc"}},
          {"devices", json::array()},
          {"source", source},
          {"enabled", enabled},
          {"match", {{{"mapper", 4}}}}};
}

json pluginList() {
  return {{"plugins",
           {summary("mmc1", "MMC1", "bundled"),
            summary("mmc3", "MMC3 扫描线", "bundled", false, "TxROM 与 TKROM"),
            summary("my-board", "我的 卡带", "user", true, "自制 mapper", "Xiao Ming"),
            summary("test", "Test Board", "development")}}};
}

json detailOf(const std::string& id) {
  return {{"plugin", {{"summary", summary(id, id, "user")}}}};
}

std::vector<std::string> rowIds(const contracts::MappersView& view) {
  std::vector<std::string> ids;
  for (const auto& row : view.rows) ids.push_back(row.id);
  return ids;
}

class MappersControllerTest : public ::testing::Test {
 protected:
  MappersControllerTest() {
    controller_->subscribe([this] { ++changes_; });
  }
  void attachLoaded() {
    detach_ = controller_->attach(shell_);
    ASSERT_TRUE(core_.answer("mappers.list", ScriptedCore::ok(pluginList())));
    ASSERT_EQ(controller_->view().status, MappersStatus::ready);
  }

  ScriptedCore core_;
  FakeShellApi shell_;
  FakeConfirmation confirmation_;
  std::unique_ptr<MappersController> controller_ =
      std::make_unique<MappersController>(core_, core_, confirmation_);
  std::function<void()> detach_;
  int changes_ = 0;
};

TEST_F(MappersControllerTest, TheListLoadsOnAttachEventsAndRunningAndFailsWithItsText) {
  EXPECT_EQ(controller_->view().status, MappersStatus::idle);
  EXPECT_EQ(controller_->view().source, "all");
  detach_ = controller_->attach(shell_);
  ASSERT_EQ(core_.methods(), (std::vector<std::string>{"mappers.list"}))
      << "no detail load at attach";
  EXPECT_EQ(core_.sent[0].params, json::object());
  core_.answer(0, ScriptedCore::ok(pluginList()));
  auto view = controller_->view();
  EXPECT_EQ(view.summaryText, "共 4 个插件（已启用 3 个），支持 1 种 mapper");
  EXPECT_EQ(rowIds(view), (std::vector<std::string>{"mmc1", "mmc3", "my-board", "test"}));
  EXPECT_EQ(view.rows[1].sourceLabel, "预装");
  EXPECT_EQ(view.rows[1].matchText, "mapper 4");
  EXPECT_EQ(view.rows[1].hostsText, "经典 FC");
  EXPECT_EQ(view.detailStatus, MapperDetailStatus::none);

  struct Case {
    ScriptedCore::Reply reply;
    std::string errorText;
  };
  const std::vector<Case> failures = {
      {ScriptedCore::fail("core.unavailable", "核心尚未就绪或已停止"), "核心尚未就绪或已停止"},
      {ScriptedCore::fail("core.internal", ""), "读取插件列表失败"},
      {ScriptedCore::ok({{"list", json::array()}}), "读取插件列表失败"},
  };
  for (const auto& c : failures) {
    core_.emit("mappers.changed", {{"id", nullptr}});
    core_.answer("mappers.list", c.reply);
    view = controller_->view();
    EXPECT_EQ(view.status, MappersStatus::failed);
    EXPECT_EQ(view.errorText, c.errorText);
    EXPECT_TRUE(view.rows.empty() && view.summaryText.empty());
  }
  EXPECT_TRUE(shell_.notices.empty());

  // Two loads in a row: only the newer reply counts.
  core_.emit("mappers.changed");
  core_.emit("preferences.changed");
  core_.emit("mappers.changed");
  const auto newer = *core_.pending("mappers.list") + 1;
  core_.answer(newer, ScriptedCore::ok(pluginList()));
  core_.answer("mappers.list", ScriptedCore::ok({{"plugins", json::array()}}));
  EXPECT_EQ(controller_->view().rows.size(), 4u);
  EXPECT_EQ(core_.count("mappers.info"), 0u) << "no selection, no detail load";
}

TEST_F(MappersControllerTest, FiltersBySourceAndBySearchTextWithoutCaseOrSpaces) {
  attachLoaded();
  struct Case {
    std::string source;
    std::string search;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"all", "", {"mmc1", "mmc3", "my-board", "test"}},
      {"all", " \t\u3000 \n", {"mmc1", "mmc3", "my-board", "test"}},
      {"all", "MMC", {"mmc1", "mmc3"}},
      {"all", "m m c 3", {"mmc3"}},
      {"all", "tkrom", {"mmc3"}},         // the description matches too
      {"all", "xiaoming", {"my-board"}},  // the publisher, spaces ignored on both sides
      {"all", "我的卡带", {"my-board"}},
      {"all", "MY-BOARD", {"my-board"}},
      {"all", "mmc4", {}},
      {"user", "", {"my-board"}},
      {"bundled", "3", {"mmc3"}},
      {"development", "", {"test"}},
      {"Bundled", "", {}},
  };
  for (const auto& c : cases) {
    controller_->setSourceFilter(c.source);
    controller_->setSearchText(c.search);
    const auto view = controller_->view();
    EXPECT_EQ(rowIds(view), c.ids) << c.source << " '" << c.search << "'";
    EXPECT_EQ(view.source, c.source);
    EXPECT_EQ(view.searchText, c.search);
    EXPECT_EQ(view.summaryText, "共 4 个插件（已启用 3 个），支持 1 种 mapper")
        << "counts every plug-in";
  }
  // An unchanged text or source tells nobody.
  const int before = changes_;
  controller_->setSearchText(cases.back().search);
  controller_->setSourceFilter(cases.back().source);
  EXPECT_EQ(changes_, before);
}

TEST_F(MappersControllerTest, SelectionLoadsTheDetailAndOnlyTheNewestDetailCounts) {
  attachLoaded();
  controller_->select("mmc3");
  ASSERT_TRUE(core_.pending("mappers.info"));
  EXPECT_EQ(core_.sent.back().params, json({{"id", "mmc3"}}));
  auto view = controller_->view();
  EXPECT_EQ(view.selectedId, "mmc3");
  EXPECT_EQ(view.selected.name, "MMC3 扫描线");
  EXPECT_EQ(view.detailStatus, MapperDetailStatus::loading);

  // A second selection before the first detail came: the first reply is dropped.
  controller_->select("mmc1");
  core_.answer("mappers.info", ScriptedCore::ok(detailOf("mmc3")));
  EXPECT_EQ(controller_->view().detailStatus, MapperDetailStatus::loading);
  core_.answer("mappers.info", ScriptedCore::ok(detailOf("mmc1")));
  view = controller_->view();
  EXPECT_EQ(view.detailStatus, MapperDetailStatus::ready);
  ASSERT_FALSE(view.facts.empty());
  EXPECT_EQ(view.facts[0].values, std::vector<std::string>{"mmc1"});

  // The selection hidden by the filters keeps its detail; no row carries it.
  controller_->setSourceFilter("user");
  view = controller_->view();
  EXPECT_EQ(rowIds(view), std::vector<std::string>{"my-board"});
  EXPECT_EQ(view.selectedId, "mmc1");
  EXPECT_EQ(view.detailStatus, MapperDetailStatus::ready);
  controller_->setSourceFilter("all");

  // Selecting it again clears the selection and sends nothing.
  const auto sent = core_.sent.size();
  controller_->select("mmc1");
  EXPECT_EQ(core_.sent.size(), sent);
  view = controller_->view();
  EXPECT_EQ(view.selectedId, "");
  EXPECT_EQ(view.detailStatus, MapperDetailStatus::none);
  EXPECT_TRUE(view.facts.empty());

  // Failed and unreadable details.
  struct Case {
    ScriptedCore::Reply reply;
    std::string error;
  };
  const std::vector<Case> cases = {
      {ScriptedCore::fail("mappers.notFound", "没有标识为 test 的插件"), "没有标识为 test 的插件"},
      {ScriptedCore::fail("core.internal", ""), "读取插件详情失败"},
      {ScriptedCore::ok({{"plugin", {{"summary", {{"name", "x"}}}}}}), "读取插件详情失败"},
  };
  for (const auto& c : cases) {
    controller_->select("test");
    core_.answer("mappers.info", c.reply);
    view = controller_->view();
    EXPECT_EQ(view.detailStatus, MapperDetailStatus::failed);
    EXPECT_EQ(view.detailError, c.error);
    EXPECT_TRUE(view.facts.empty());
    controller_->select("test");
  }
  EXPECT_TRUE(shell_.notices.empty());

  // An id the list does not hold is selected, but the view shows no selection.
  controller_->select("ghost");
  core_.answer("mappers.info", ScriptedCore::fail("mappers.notFound", "没有"));
  view = controller_->view();
  EXPECT_EQ(view.selectedId, "");
  EXPECT_EQ(view.detailStatus, MapperDetailStatus::none);
}

TEST_F(MappersControllerTest, EventsAndTheCoreStatusReloadListAndDetail) {
  attachLoaded();
  controller_->select("mmc1");
  core_.answer("mappers.info", ScriptedCore::ok(detailOf("mmc1")));
  core_.emit("mappers.changed", {{"id", "mmc1"}});
  EXPECT_EQ(core_.methods(), (std::vector<std::string>{"mappers.list", "mappers.info",
                                                       "mappers.list", "mappers.info"}));

  // The core stopping: outstanding replies are dropped and the view returns to idle; what was
  // stored comes back once the core runs and answers again.
  core_.setStatus(CoreStatus::stopped);
  core_.answer("mappers.list", ScriptedCore::ok(pluginList()));
  core_.answer("mappers.info", ScriptedCore::fail("mappers.notFound", "不该出现"));
  auto view = controller_->view();
  EXPECT_EQ(view.status, MappersStatus::idle);
  EXPECT_TRUE(view.rows.empty());
  EXPECT_EQ(view.detailStatus, MapperDetailStatus::none);
  core_.setStatus(CoreStatus::running);
  EXPECT_EQ(core_.count("mappers.list"), 3u);
  EXPECT_EQ(core_.count("mappers.info"), 3u);
  core_.answer("mappers.list", ScriptedCore::ok(pluginList()));
  view = controller_->view();
  EXPECT_EQ(view.selectedId, "mmc1");
  EXPECT_EQ(view.detailStatus, MapperDetailStatus::ready) << "the stored detail of mmc1 is shown";
}

TEST_F(MappersControllerTest, InstallInsertsInIdOrderSelectsAndReports) {
  attachLoaded();
  // Closed dialog, unreadable results and failures.
  struct Case {
    ScriptedCore::Reply reply;
    std::vector<std::string> notices;
  };
  const std::vector<Case> cases = {
      {ScriptedCore::ok({{"canceled", true}}), {}},
      {ScriptedCore::ok(json::array()), {}},
      {ScriptedCore::ok({{"plugin", {{"name", "无标识"}}}}), {}},
      {ScriptedCore::ok(json::object()), {}},
      {ScriptedCore::fail("mappers.invalidPackage", "插件包不是 zip 文件"),
       {"插件包不是 zip 文件"}},
      {ScriptedCore::fail("mappers.invalidPackage", ""), {"安装插件失败"}},
  };
  for (const auto& c : cases) {
    shell_.notices.clear();
    controller_->install();
    EXPECT_EQ(core_.sent.back().params, json::object());
    core_.answer("mappers.openPackage", c.reply);
    EXPECT_EQ(shell_.noticeTexts(), c.notices) << c.reply.result.dump();
    EXPECT_EQ(controller_->view().rows.size(), 4u);
  }
  EXPECT_EQ(core_.count("mappers.info"), 0u);

  shell_.notices.clear();
  controller_->install();
  auto installed = summary("mmc2", "MMC2", "user");
  installed["version"] = "2.1.0";
  core_.answer("mappers.openPackage", ScriptedCore::ok({{"plugin", installed}}));
  auto view = controller_->view();
  EXPECT_EQ(rowIds(view), (std::vector<std::string>{"mmc1", "mmc2", "mmc3", "my-board", "test"}));
  EXPECT_EQ(view.selectedId, "mmc2");
  EXPECT_EQ(view.detailStatus, MapperDetailStatus::loading);
  ASSERT_TRUE(core_.pending("mappers.info"));
  EXPECT_EQ(core_.sent.back().params, json({{"id", "mmc2"}}));
  EXPECT_EQ(shell_.noticeTexts(), (std::vector<std::string>{"已安装插件：MMC2 2.1.0"}));
  EXPECT_EQ(shell_.notices[0].kind, kNoticeSuccess);

  // Installing an id again replaces its row where it stands.
  controller_->install();
  core_.answer("mappers.openPackage",
               ScriptedCore::ok({{"plugin", summary("my-board", "新卡带", "user")}}));
  view = controller_->view();
  EXPECT_EQ(rowIds(view), (std::vector<std::string>{"mmc1", "mmc2", "mmc3", "my-board", "test"}));
  EXPECT_EQ(view.rows[3].name, "新卡带");
  EXPECT_EQ(view.selectedId, "my-board");
}

TEST_F(MappersControllerTest, EnablingReplacesTheSummaryWithoutANotice) {
  attachLoaded();
  controller_->setEnabled("mmc3", true);
  EXPECT_EQ(core_.sent.back().method, "mappers.setEnabled");
  EXPECT_EQ(core_.sent.back().params, json({{"id", "mmc3"}, {"enabled", true}}));
  core_.answer("mappers.setEnabled",
               ScriptedCore::ok({{"plugin", summary("mmc3", "MMC3 扫描线", "bundled", true)}}));
  EXPECT_TRUE(controller_->view().rows[1].enabled);
  EXPECT_EQ(controller_->view().summaryText, "共 4 个插件（已启用 4 个），支持 1 种 mapper");
  EXPECT_TRUE(shell_.notices.empty());

  controller_->setEnabled("mmc3", false);
  core_.answer("mappers.setEnabled", ScriptedCore::ok({{"plugins", json::array()}}));
  EXPECT_TRUE(controller_->view().rows[1].enabled) << "an unreadable result changes nothing";
  controller_->setEnabled("nope", false);
  core_.answer("mappers.setEnabled",
               ScriptedCore::fail("mappers.notFound", "没有标识为 nope 的插件"));
  controller_->setEnabled("nope", false);
  core_.answer("mappers.setEnabled", ScriptedCore::fail("mappers.notFound", ""));
  EXPECT_EQ(shell_.noticeTexts(),
            (std::vector<std::string>{"没有标识为 nope 的插件", "修改插件的启用状态失败"}));
  EXPECT_EQ(shell_.notices[0].kind, kNoticeError);
}

TEST_F(MappersControllerTest, UninstallAsksFirstAndRemovesTheRowOnSuccess) {
  attachLoaded();
  controller_->uninstall("ghost");
  EXPECT_TRUE(confirmation_.questions.empty()) << "an id not listed asks nothing";

  confirmation_.answer = false;
  const auto sent = core_.sent.size();
  controller_->uninstall("my-board");
  EXPECT_EQ(confirmation_.questions,
            (std::vector<std::string>{
                "卸载插件|卸载“我的 卡带”？卸载后使用它的卡带将不能运行，可以重新安装插件包。"}));
  EXPECT_EQ(core_.sent.size(), sent);

  confirmation_.answer = true;
  controller_->uninstall("mmc1");
  core_.answer("mappers.uninstall",
               ScriptedCore::fail("mappers.bundledReadonly", "预装的插件 mmc1 只能停用，不能卸载"));
  controller_->uninstall("test");
  core_.answer("mappers.uninstall", ScriptedCore::fail("mappers.developmentReadonly", ""));
  EXPECT_EQ(controller_->view().rows.size(), 4u);

  controller_->select("my-board");
  controller_->uninstall("my-board");
  EXPECT_EQ(core_.sent.back().params, json({{"id", "my-board"}}));
  core_.answer("mappers.uninstall", ScriptedCore::ok());
  const auto view = controller_->view();
  EXPECT_EQ(rowIds(view), (std::vector<std::string>{"mmc1", "mmc3", "test"}));
  EXPECT_EQ(view.selectedId, "");
  EXPECT_EQ(shell_.noticeTexts(),
            (std::vector<std::string>{"预装的插件 mmc1 只能停用，不能卸载", "卸载插件失败",
                                      "已卸载插件：我的 卡带"}));
  EXPECT_EQ(shell_.notices.back().kind, kNoticeSuccess);
}

TEST_F(MappersControllerTest, DetachedOrDestroyedItSendsNothingAndDropsReplies) {
  attachLoaded();
  controller_->select("mmc1");
  controller_->install();
  detach_();
  core_.answer("mappers.info", ScriptedCore::ok(detailOf("mmc1")));
  core_.answer("mappers.openPackage", ScriptedCore::ok({{"plugin", summary("zz", "ZZ", "user")}}));
  EXPECT_TRUE(shell_.notices.empty());
  EXPECT_EQ(controller_->view().rows.size(), 4u);
  const auto sent = core_.sent.size();
  controller_->install();
  controller_->setEnabled("mmc1", false);
  controller_->uninstall("mmc1");
  controller_->select("mmc3");
  EXPECT_EQ(core_.sent.size(), sent);
  EXPECT_TRUE(confirmation_.questions.empty());

  // Re-attached: the earlier attachment's replies stay dropped.
  detach_ = controller_->attach(shell_);
  controller_->setEnabled("mmc1", false);
  controller_.reset();
  EXPECT_EQ(core_.subscriptions(), 0u);
  core_.answer("mappers.list", ScriptedCore::ok(pluginList()));
  core_.answer("mappers.setEnabled", ScriptedCore::fail("x", "y"));
  detach_();
  EXPECT_TRUE(shell_.notices.empty());
}

}  // namespace
}  // namespace velbra::win32::logic
