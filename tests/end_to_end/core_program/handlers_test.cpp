// The mapper and media handlers: parameters are read before the service is called, each
// method reaches its own operation, and the result has the method's shape.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bootstrap/host/media_relays.hpp"
#include "platform/request_router.hpp"
#include "requests/mappers/mapper_requests.hpp"
#include "requests/media/media_requests.hpp"
#include "shared/core_error.hpp"

namespace velbra::tests {
namespace {
using nlohmann::json;
namespace mappers = contracts::mappers;
namespace media = contracts::media;

struct Calls {
  std::vector<std::string> names;
  void note(std::string name) { names.push_back(std::move(name)); }
};

class FakeMappers final : public mappers::MapperService {
 public:
  explicit FakeMappers(Calls& calls) : calls_(calls) {}
  std::vector<mappers::MapperSummary> list() override { return note("list", {summary("a")}); }
  mappers::MapperDetail info(std::string_view id) override {
    calls_.note("info " + std::string(id));
    throw shared::CoreError("mappers.notFound", "没有");
  }
  mappers::MapperSummary install(std::string_view path) override {
    calls_.note("install " + std::string(path));
    return summary("b");
  }
  void uninstall(std::string_view id) override { calls_.note("uninstall " + std::string(id)); }
  mappers::MapperSummary setEnabled(std::string_view id, bool enabled) override {
    calls_.note("setEnabled " + std::string(id) + (enabled ? " on" : " off"));
    return summary(std::string(id));
  }
  std::vector<mappers::MapperSummary> reload() override { return note("reload", {}); }
  std::vector<mappers::MapperFailure> developmentFailures() override { return {}; }

 private:
  static mappers::MapperSummary summary(std::string id) {
    mappers::MapperSummary s;
    s.id = std::move(id);
    return s;
  }
  std::vector<mappers::MapperSummary> note(const char* name,
                                           std::vector<mappers::MapperSummary> result) {
    calls_.note(name);
    return result;
  }
  Calls& calls_;
};

class FakeMedia final : public media::MediaService {
 public:
  explicit FakeMedia(Calls& calls) : calls_(calls) {}
  media::FloppyStatus floppyInsert(const media::MediaFloppyInsertParams& p) override {
    return floppy("floppyInsert " + p.path, p.drive);
  }
  media::FloppyStatus floppyEject(std::int64_t drive) override {
    return floppy("floppyEject", drive);
  }
  media::FloppyStatus floppySave(std::int64_t drive) override {
    return floppy("floppySave", drive);
  }
  media::FloppyStatus floppyWriteProtect(const media::MediaFloppyWriteProtectParams& p) override {
    return floppy("floppyWriteProtect", p.drive);
  }
  std::vector<media::FloppyStatus> floppyStatus() override {
    calls_.note("floppyStatus");
    return {media::FloppyStatus{}, media::FloppyStatus{}};
  }
  media::FloppyStatus floppyFault(const media::MediaFloppyFaultParams& p) override {
    return floppy("floppyFault " + p.fault, p.drive);
  }
  media::PrinterStatus printerStatus() override { return printer("printerStatus"); }
  media::PrinterStatus printerFlush() override { return printer("printerFlush"); }
  media::PrinterStatus printerSetModel(const std::string& m) override {
    return printer("printerSetModel " + m);
  }
  media::PrinterStatus printerSetPaper(const std::string& p) override {
    return printer("printerSetPaper " + p);
  }
  media::TapeStatus tapeLoad(const std::string& path) override { return tape("tapeLoad " + path); }
  media::TapeStatus tapeEject() override { return tape("tapeEject"); }
  media::TapeStatus tapePlay() override { return tape("tapePlay"); }
  media::TapeStatus tapeRecord(const media::MediaTapeRecordParams& p) override {
    return tape("tapeRecord " + p.path.value_or("-"));
  }
  media::TapeStatus tapeStop() override { return tape("tapeStop"); }
  media::TapeStatus tapeStatus() override { return tape("tapeStatus"); }
  media::TapeStatus tapeSeek(double position) override {
    return tape("tapeSeek " + std::to_string(static_cast<int>(position)));
  }
  media::TapeTimeline tapeTimeline() override {
    calls_.note("tapeTimeline");
    return {};
  }

 private:
  media::FloppyStatus floppy(std::string name, std::int64_t drive) {
    calls_.note(name + " " + std::to_string(drive));
    media::FloppyStatus status;
    status.drive = drive;
    return status;
  }
  media::PrinterStatus printer(std::string name) {
    calls_.note(std::move(name));
    return {};
  }
  media::TapeStatus tape(std::string name) {
    calls_.note(std::move(name));
    return {};
  }
  Calls& calls_;
};

class HandlerTest : public ::testing::Test {
 protected:
  HandlerTest() {
    requests::mappers::addMapperRequests(router_, std::make_shared<FakeMappers>(calls_));
    requests::media::addMediaRequests(router_, std::make_shared<FakeMedia>(calls_));
  }
  json call(const std::string& method, const json& params = json::object()) {
    return router_.dispatch(method, params, token_);
  }
  std::string refusal(const std::string& method, const json& params) {
    try {
      call(method, params);
    } catch (const shared::SchemaError& error) {
      return error.what();
    }
    return "accepted";
  }

  Calls calls_;
  platform::RequestRouter router_;
  platform::CancellationToken token_;
};

TEST_F(HandlerTest, EveryMapperMethodReachesItsOperation) {
  EXPECT_EQ(call("mappers.list")["plugins"].size(), 1u);
  EXPECT_THROW(call("mappers.info", {{"id", "x"}}), shared::CoreError);
  EXPECT_EQ(call("mappers.install", {{"path", "/p.emap"}})["plugin"]["id"], "b");
  EXPECT_EQ(call("mappers.uninstall", {{"id", "u"}}), json::object());
  EXPECT_EQ(call("mappers.setEnabled", {{"id", "e"}, {"enabled", false}})["plugin"]["id"], "e");
  EXPECT_EQ(call("mappers.reload")["plugins"], json::array());
  EXPECT_EQ(calls_.names, (std::vector<std::string>{"list", "info x", "install /p.emap",
                                                    "uninstall u", "setEnabled e off", "reload"}));
}

TEST_F(HandlerTest, EveryMediaMethodReachesItsOperation) {
  call("media.floppyInsert", {{"drive", 1}, {"path", "/d.dsk"}});
  call("media.floppyEject", {{"drive", 0}});
  call("media.floppySave", {{"drive", 1}});
  call("media.floppyWriteProtect", {{"drive", 0}, {"writeProtected", true}});
  EXPECT_EQ(call("media.floppyStatus")["drives"].size(), 2u);
  call("media.floppyFault", {{"drive", 0}, {"fault", "noIndex"}});
  call("media.printerStatus");
  call("media.printerFlush");
  call("media.printerSetModel", {{"model", "pins24"}});
  call("media.printerSetPaper", {{"paper", "wide"}});
  call("media.tapeLoad", {{"path", "/t.wav"}});
  call("media.tapeEject");
  call("media.tapePlay");
  call("media.tapeRecord");
  call("media.tapeStop");
  call("media.tapeStatus");
  call("media.tapeSeek", {{"position", 12.5}});
  EXPECT_TRUE(call("media.tapeTimeline").contains("timeline"));
  EXPECT_EQ(
      calls_.names,
      (std::vector<std::string>{
          "floppyInsert /d.dsk 1", "floppyEject 0", "floppySave 1", "floppyWriteProtect 0",
          "floppyStatus", "floppyFault noIndex 0", "printerStatus", "printerFlush",
          "printerSetModel pins24", "printerSetPaper wide", "tapeLoad /t.wav", "tapeEject",
          "tapePlay", "tapeRecord -", "tapeStop", "tapeStatus", "tapeSeek 12", "tapeTimeline"}));
  EXPECT_EQ(call("media.floppyEject", {{"drive", 1}})["status"]["drive"], 1);
}

TEST_F(HandlerTest, BadParametersNeverReachTheService) {
  EXPECT_EQ(refusal("media.floppyEject", {{"drive", 4}}), "params.drive 不能大于 3");
  EXPECT_EQ(refusal("media.tapeStatus", {{"x", 1}}), "params.x 是不认识的字段");
  EXPECT_EQ(refusal("mappers.list", json::array()), "params 应为对象");
  EXPECT_EQ(refusal("mappers.uninstall", json::object()), "params.id 缺少");
  EXPECT_TRUE(calls_.names.empty());
}

class PageCounter final : public contracts::hardware::PrinterOutput {
 public:
  void printPage(const contracts::hardware::PrinterPage& page) override {
    pages.push_back(page.width);
  }
  std::uint8_t model() const override { return 2; }
  std::uint8_t paper() const override { return 1; }
  std::vector<std::int32_t> pages;
};

class ActivityCounter final : public contracts::hardware::FloppyActivity {
 public:
  void onFloppyActivity(std::uint32_t drive, bool active) override {
    reports.emplace_back(drive, active);
  }
  std::vector<std::pair<std::uint32_t, bool>> reports;
};

TEST(MediaRelays, DropWhatArrivesBeforeTheirTargetIsSet) {
  bootstrap::PrinterOutputRelay printer;
  contracts::hardware::PrinterPage page;
  page.width = 1;
  printer.printPage(page);
  EXPECT_EQ(printer.model(), 0);
  EXPECT_EQ(printer.paper(), 0);
  auto target = std::make_shared<PageCounter>();
  printer.setTarget(target);
  page.width = 2;
  printer.printPage(page);
  EXPECT_EQ(target->pages, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(printer.model(), 2);
  EXPECT_EQ(printer.paper(), 1);

  bootstrap::FloppyActivityRelay floppy;
  floppy.onFloppyActivity(0, true);
  auto activity = std::make_shared<ActivityCounter>();
  floppy.setTarget(activity);
  floppy.onFloppyActivity(1, false);
  EXPECT_EQ(activity->reports, (std::vector<std::pair<std::uint32_t, bool>>{{1, false}}));
}

}  // namespace
}  // namespace velbra::tests
