#include <gtest/gtest.h>

#include "codec_cases.hpp"
#include "logic/devices/device_record_table.hpp"

namespace requests_device_codecs_test {
namespace {

using namespace velbra::test;
using nlohmann::json;
const auto& t = velbra::logic::devices::deviceRecords();
namespace records = velbra::contracts::devices;

json setting(json input) {
  return json{{"tape", {{"source", "physical"}, {"input", std::move(input)}}}};
}

TEST(DeviceReaders, ListKind) {
  expectCases(
      described(t.listParams),
      {
          {"input", parse(R"({"kind":"audioInput"})"), ""},
          {"output", parse(R"({"kind":"audioOutput"})"), ""},
          {"wrong case", parse(R"({"kind":"audioinput"})"), "params.kind 的取值不在允许的范围内"},
          {"missing", parse(R"({})"), "params.kind 缺少"},
          {"number", parse(R"({"kind":1})"), "params.kind 应为字符串"},
      });
}

TEST(DeviceReaders, AttachmentBoundsAndNestedPaths) {
  const json endpoint = {{"id", "dev-1"}, {"name", "麦克风"}};
  expectCases(
      described(t.setAttachmentParams),
      {
          {"physical, no endpoints", parse(R"({"tape":{"source":"physical"}})"), ""},
          {"input null", parse(R"({"tape":{"source":"virtual","input":null}})"), ""},
          {"both endpoints",
           json{{"tape", {{"source", "physical"}, {"input", endpoint}, {"output", endpoint}}}}, ""},
          {"id 512", setting({{"id", repeat("i", 512)}, {"name", "n"}}), ""},
          {"id 513", setting({{"id", repeat("i", 513)}, {"name", "n"}}),
           "params.tape.input.id 最多 512 个字符"},
          {"empty id", setting({{"id", ""}, {"name", "n"}}), "params.tape.input.id 至少 1 个字符"},
          {"name 256", setting({{"id", "i"}, {"name", repeat("名", 256)}}), ""},
          {"name 257", setting({{"id", "i"}, {"name", repeat("n", 257)}}),
           "params.tape.input.name 最多 256 个字符"},
          {"name missing", setting({{"id", "i"}}), "params.tape.input.name 缺少"},
          {"third field before id", setting({{"id", ""}, {"name", "n"}, {"kind", 1}}),
           "params.tape.input.kind 是不认识的字段"},
          {"output bad", json{{"tape", {{"source", "physical"}, {"output", 3}}}},
           "params.tape.output 应为对象"},
          {"source tape", parse(R"({"tape":{"source":"tape"}})"),
           "params.tape.source 的取值不在允许的范围内"},
          {"source missing", parse(R"({"tape":{}})"), "params.tape.source 缺少"},
          {"source null", parse(R"({"tape":{"source":null}})"), "params.tape.source 应为字符串"},
          {"tape null", parse(R"({"tape":null})"), "params.tape 应为对象"},
          {"tape missing", parse(R"({})"), "params.tape 缺少"},
      });
}

TEST(DeviceReaders, SettingUnderStorePath) {
  // The attachment store reads the field of devices.json under the path "tape".
  try {
    t.tapeAttachmentSetting.read(parse(R"({"source":"virtual","input":{"id":""}})"), "tape");
    FAIL() << "accepted an empty id";
  } catch (const velbra::shared::SchemaError& error) {
    EXPECT_STREQ(error.what(), "tape.input.id 至少 1 个字符");
  }
  const auto read = t.tapeAttachmentSetting.read(
      parse(R"({"source":"physical","output":{"id":"o","name":"喇叭"}})"), "tape");
  EXPECT_EQ(read.source, "physical");
  EXPECT_FALSE(read.input.has_value());
  ASSERT_TRUE(read.output.has_value());
  EXPECT_EQ(read.output->name, "喇叭");
}

TEST(DeviceWriters, TapeAttachmentKeyOrder) {
  records::TapeAttachment attachment;
  attachment.source = "virtual";
  EXPECT_EQ(text(t.attachments.write({attachment})),
            R"({"tape":{"inputConnected":false,"outputConnected":false,"source":"virtual"}})");

  attachment.source = "physical";
  attachment.input = records::AudioEndpoint{"in-id", "Line In"};
  attachment.output = records::AudioEndpoint{"out-id", "Speakers"};
  attachment.inputConnected = true;
  EXPECT_EQ(text(t.tapeAttachment.write(attachment)),
            R"({"input":{"id":"in-id","name":"Line In"},"inputConnected":true,)"
            R"("output":{"id":"out-id","name":"Speakers"},"outputConnected":false,)"
            R"("source":"physical"})");
}

TEST(DeviceWriters, SettingRoundTripsThroughItsReader) {
  records::TapeAttachmentSetting setting{"physical", records::AudioEndpoint{"a", "甲"}, {}};
  const json written = t.tapeAttachmentSetting.write(setting);
  EXPECT_EQ(text(written), R"({"input":{"id":"a","name":"甲"},"source":"physical"})");
  const auto back = t.tapeAttachmentSetting.read(written, "tape");
  EXPECT_EQ(back.source, setting.source);
  EXPECT_EQ(back.input->id, "a");
  EXPECT_FALSE(back.output.has_value());
}

TEST(DeviceWriters, DeviceListOmitsUnsetReason) {
  records::DevicesListResult list;
  EXPECT_EQ(text(t.list.write(list)), R"({"devices":[]})");
  list.devices = {{"1", "A", true, true, {}}, {"2", "B", false, false, "不支持"}};
  EXPECT_EQ(text(t.list.write(list)),
            R"({"devices":[{"available":true,"id":"1","isDefault":true,"name":"A"},)"
            R"({"available":false,"id":"2","isDefault":false,"name":"B",)"
            R"("unavailableReason":"不支持"}]})");
}

}  // namespace
}  // namespace requests_device_codecs_test
