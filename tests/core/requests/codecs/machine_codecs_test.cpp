#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codec_cases.hpp"
#include "platform/request_router.hpp"
#include "logic/machines/machine_event_table.hpp"
#include "requests/machines/machine_record_table.hpp"
#include "requests/machines/machine_requests.hpp"

namespace requests_machine_codecs_test {
namespace {

using namespace velbra::test;
using nlohmann::json;
namespace machines = velbra::requests::machines;
namespace records = velbra::contracts::machines;

TEST(MachineReaders, BootParams) {
  expectCases(
      described(machines::machineRecords().bootParams),
      {
          {"any id", parse(R"({"machine":"nes"})"), ""},
          {"flags", parse(R"({"machine":"sb97","powerOn":false,"resume":null})"), ""},
          {"empty id", parse(R"({"machine":""})"), "params.machine 至少 1 个字符"},
          {"no id", parse(R"({"powerOn":true})"), "params.machine 缺少"},
          {"null id", parse(R"({"machine":null})"), "params.machine 应为字符串"},
          {"flag text", parse(R"({"machine":"a","resume":"yes"})"), "params.resume 应为布尔值"},
          {"extra", parse(R"({"machine":"a","path":"x"})"), "params.path 是不认识的字段"},
          {"array", parse(R"([])"), "params 应为对象"},
      });
  const auto record = machines::machineRecords().bootParams.read(
      parse(R"({"machine":"sb97","powerOn":false})"), "params");
  EXPECT_EQ(record.machine, "sb97");
  EXPECT_EQ(record.powerOn, false);
  EXPECT_FALSE(record.resume.has_value());
}

TEST(MachineReaders, PathAndNameParams) {
  expectCases(
      described(machines::machineRecords().bootWithRomParams),
      {
          {"full", parse(R"({"machine":"a","path":"/x.bin","powerOn":true,"resume":false})"), ""},
          {"no path", parse(R"({"machine":"a"})"), "params.path 缺少"},
          {"nothing", parse(R"({})"), "params.machine 缺少"},
          {"empty path", parse(R"({"machine":"a","path":""})"), "params.path 至少 1 个字符"},
      });
  expectCases([](const json& p,
                 std::string_view path) { machines::machineRecords().setRomParams.read(p, path); },
              {
                  {"full", parse(R"({"machine":"a","path":"b.rom"})"), ""},
                  {"no path", parse(R"({"machine":"a"})"), "params.path 缺少"},
                  {"flags", parse(R"({"machine":"a","path":"b","powerOn":true})"),
                   "params.powerOn 是不认识的字段"},
              });
  expectCases(
      described(machines::machineRecords().selectRomParams),
      {
          {"directory part passes", parse(R"({"machine":"a","fileName":"../b.rom"})"), ""},
          {"empty name", parse(R"({"machine":"a","fileName":""})"),
           "params.fileName 至少 1 个字符"},
          {"number", parse(R"({"machine":"a","fileName":3})"), "params.fileName 应为字符串"},
      });
  expectCases(
      described(machines::machineRecords().listRomsParams),
      {
          {"id", parse(R"({"machine":"bung"})"), ""},
          {"empty", parse(R"({})"), "params.machine 缺少"},
          {"extra", parse(R"({"machine":"a","fileName":"b"})"), "params.fileName 是不认识的字段"},
      });
}

TEST(MachineReaders, SetCardParams) {
  expectCases(
      described(machines::machineRecords().setCardParams),
      {
          {"z80", parse(R"({"machine":"apple2","card":"z80","installed":true})"), ""},
          {"ram128", parse(R"({"machine":"apple2","card":"ram128","installed":false})"), ""},
          {"capital", parse(R"({"machine":"a","card":"Z80","installed":true})"),
           "params.card 的取值不在允许的范围内"},
          {"no installed", parse(R"({"machine":"a","card":"z80"})"), "params.installed 缺少"},
          {"null installed", parse(R"({"machine":"a","card":"z80","installed":null})"),
           "params.installed 应为布尔值"},
          {"empty card", parse(R"({"machine":"a","card":"","installed":true})"),
           "params.card 的取值不在允许的范围内"},
      });
}

records::MachineInfo fcInfo() {
  records::MachineInfo info;
  info.id = "fc";
  info.name = "经典 FC";
  info.supported = true;
  return info;
}

TEST(MachineWriters, MachineInfoKeysAndOptionalRom) {
  EXPECT_EQ(text(machines::machineRecords().machineInfo.write(fcInfo())),
            R"({"expansionSlots":0,"id":"fc","name":"经典 FC","needsRom":false,"ramCard128":false,)"
            R"("ramCard128Available":false,"secondFloppy":false,"supported":true,"z80Card":false,)"
            R"("z80CardAvailable":false})");
  records::MachineInfo apple = fcInfo();
  apple.id = "apple2";
  apple.rom = records::RomFile{"a.rom", 12288, "苹果 II"};
  apple.expansionSlots = 2;
  apple.z80Card = true;
  const json written = machines::machineRecords().machineInfo.write(apple);
  EXPECT_EQ(text(written.at("rom")), R"({"fileName":"a.rom","label":"苹果 II","size":12288})");
  EXPECT_TRUE(written.at("z80Card").get<bool>());
  EXPECT_TRUE(written.at("expansionSlots").is_number_integer());
}

TEST(MachineWriters, Results) {
  EXPECT_EQ(text(machines::machineRecords().setRoms.write({})),
            R"({"added":[],"skipped":[],"versions":0})");
  records::MachinesSetRomsResult roms;
  roms.added = {fcInfo()};
  roms.versions = 2;
  roms.skipped = {{"x.rom", "unrecognized"}};
  const json written = machines::machineRecords().setRoms.write(roms);
  EXPECT_EQ(text(written.at("skipped")), R"([{"fileName":"x.rom","reason":"unrecognized"}])");
  EXPECT_EQ(written.at("added").size(), 1u);
  EXPECT_EQ(written.at("versions"), 2);

  EXPECT_EQ(text(machines::machineRecords().listRoms.write({{{"a.rom", 5, "a.rom", true}}})),
            R"({"versions":[{"fileName":"a.rom","label":"a.rom","selected":true,"size":5}]})");
  EXPECT_EQ(text(machines::machineRecords().list.write({})), R"({"machines":[]})");
  records::MachinesBootResult boot{fcInfo(), {"on", "running"}};
  EXPECT_EQ(text(machines::machineRecords().boot.write(boot).at("state")),
            R"({"mode":"running","power":"on"})");
  EXPECT_EQ(machines::machineRecords().setRom.write({fcInfo()}).at("machine").at("id"), "fc");
  EXPECT_EQ(text(velbra::logic::machines::machineEvents().changed.write({"sb97"})),
            R"({"machine":"sb97"})");
}

// Records the operation each handler reached and what it was given.
class RecordingMachines final : public records::MachineService {
 public:
  std::vector<std::string> calls;

  records::MachinesListResult list() override {
    return note("list"), records::MachinesListResult{{fcInfo()}};
  }
  records::MachinesSetRomResult setRom(const records::MachinesSetRomParams& p) override {
    return note("setRom " + p.machine + " " + p.path), records::MachinesSetRomResult{fcInfo()};
  }
  records::MachinesSetRomsResult setRoms(const records::MachinesSetRomsParams& p) override {
    return note("setRoms " + p.path), records::MachinesSetRomsResult{};
  }
  records::MachinesListRomsResult listRoms(const records::MachinesListRomsParams& p) override {
    return note("listRoms " + p.machine), records::MachinesListRomsResult{};
  }
  records::MachinesSetRomResult selectRom(const records::MachinesSelectRomParams& p) override {
    return note("selectRom " + p.machine + " " + p.fileName),
           records::MachinesSetRomResult{fcInfo()};
  }
  records::MachinesSetRomResult removeRom(const records::MachinesListRomsParams& p) override {
    return note("removeRom " + p.machine), records::MachinesSetRomResult{fcInfo()};
  }
  records::MachinesBootResult boot(const records::MachinesBootParams& p) override {
    return note("boot " + p.machine), records::MachinesBootResult{fcInfo(), {}};
  }
  records::MachinesBootResult bootWithRom(const records::MachinesBootWithRomParams& p) override {
    return note("bootWithRom " + p.machine + " " + p.path),
           records::MachinesBootResult{fcInfo(), {}};
  }
  records::MachinesSetRomResult setCard(const records::MachinesSetCardParams& p) override {
    return note("setCard " + p.machine + " " + p.card + (p.installed ? " on" : " off")),
           records::MachinesSetRomResult{fcInfo()};
  }

 private:
  void note(std::string call) { calls.push_back(std::move(call)); }
};

TEST(MachineRequests, NineMethodsReadCallAndWrite) {
  velbra::platform::RequestRouter router;
  auto service = std::make_shared<RecordingMachines>();
  machines::addMachineRequests(router, service);
  EXPECT_EQ(router.methods(), (std::vector<std::string>{
                                  "machines.boot", "machines.bootWithRom", "machines.list",
                                  "machines.listRoms", "machines.removeRom", "machines.selectRom",
                                  "machines.setCard", "machines.setRom", "machines.setRoms"}));
  const velbra::platform::CancellationToken token;
  EXPECT_EQ(router.dispatch("machines.list", json::object(), token).at("machines").size(), 1u);
  router.dispatch("machines.setRom", parse(R"({"machine":"sb97","path":"/a.rom"})"), token);
  router.dispatch("machines.setRoms", parse(R"({"path":"/in"})"), token);
  router.dispatch("machines.listRoms", parse(R"({"machine":"bung"})"), token);
  router.dispatch("machines.selectRom", parse(R"({"machine":"bung","fileName":"b.rom"})"), token);
  router.dispatch("machines.removeRom", parse(R"({"machine":"bung"})"), token);
  EXPECT_EQ(router.dispatch("machines.boot", parse(R"({"machine":"sb97"})"), token)
                .at("state")
                .at("power"),
            "off");
  router.dispatch("machines.bootWithRom", parse(R"({"machine":"sb97","path":"/b.bin"})"), token);
  router.dispatch("machines.setCard",
                  parse(R"({"machine":"apple2","card":"z80","installed":true})"), token);
  EXPECT_EQ(service->calls,
            (std::vector<std::string>{"list", "setRom sb97 /a.rom", "setRoms /in", "listRoms bung",
                                      "selectRom bung b.rom", "removeRom bung", "boot sb97",
                                      "bootWithRom sb97 /b.bin", "setCard apple2 z80 on"}));

  const auto refused = [&](const char* method, const char* params) -> std::string {
    try {
      router.dispatch(method, parse(params), token);
    } catch (const velbra::shared::SchemaError& error) {
      return error.what();
    }
    return "accepted";
  };
  EXPECT_EQ(refused("machines.list", R"({"x":1})"), "params.x 是不认识的字段");
  EXPECT_EQ(refused("machines.setRoms", R"({"path":""})"), "params.path 至少 1 个字符");
  EXPECT_EQ(refused("machines.removeRom", R"({})"), "params.machine 缺少");
  EXPECT_EQ(service->calls.size(), 9u);  // a refused read reaches no operation
}

}  // namespace
}  // namespace requests_machine_codecs_test
