#include "requests/filemanager/file_manager_record_table.hpp"

#include <gtest/gtest.h>

#include "codec_cases.hpp"

namespace requests_file_manager_readers_test {
namespace {

using namespace velbra::test;
using nlohmann::json;
namespace fm = velbra::requests::filemanager;

// N entries, each the path ["A", "B"].
json entries(std::size_t count) {
  return copies(json::array({"A", "B"}), count);
}

TEST(FileManagerReaders, EntryListsAndFolderPaths) {
  expectCases(
      described(fm::fileManagerRecords().removeParams),
      {
          {"one entry", json{{"image", "a.dsk"}, {"entries", entries(1)}}, ""},
          {"1000 entries", json{{"image", "a.dsk"}, {"entries", entries(1000)}}, ""},
          {"1001 entries", json{{"image", "a.dsk"}, {"entries", entries(1001)}},
           "params.entries 最多 1000 项"},
          // Counts come before items: 1001 malformed items still fail on the count.
          {"1001 malformed", json{{"image", "a.dsk"}, {"entries", copies(5, 1001)}},
           "params.entries 最多 1000 项"},
          {"no entries", parse(R"({"image":"a.dsk","entries":[]})"), "params.entries 至少 1 项"},
          {"empty entry", parse(R"({"image":"a.dsk","entries":[[]]})"),
           "params.entries[0] 至少 1 项"},
          {"entry not array", parse(R"({"image":"a.dsk","entries":["A"]})"),
           "params.entries[0] 应为数组"},
          {"third name of second entry",
           parse(R"({"image":"a.dsk","entries":[["A"],["B","C",7]]})"),
           "params.entries[1][2] 应为字符串"},
          {"65 names", json{{"image", "a.dsk"}, {"entries", {copies("n", 65)}}},
           "params.entries[0] 最多 64 项"},
          {"image empty", parse(R"({"image":"","entries":[["A"]]})"), "params.image 至少 1 个字符"},
          {"image 1024", json{{"image", repeat("i", 1024)}, {"entries", entries(1)}}, ""},
          {"image 1025", json{{"image", repeat("i", 1025)}, {"entries", entries(1)}},
           "params.image 最多 1024 个字符"},
          {"image null", parse(R"({"image":null,"entries":[["A"]]})"), "params.image 应为字符串"},
          {"image missing", parse(R"({"entries":[["A"]]})"), "params.image 缺少"},
          {"extra beats missing", parse(R"({"extra":1})"), "params.extra 是不认识的字段"},
          {"array params", parse(R"([])"), "params 应为对象"},
          {"null params", json(nullptr), "params 应为对象"},
      });
}

TEST(FileManagerReaders, NamesAndFolderDepth) {
  const std::string name255 = repeat("名", 255);  // 765 bytes, 255 characters
  expectCases(
      described(fm::fileManagerRecords().moveParams),
      {
          {"root target", json{{"image", "a"}, {"entries", entries(1)}, {"target", json::array()}},
           ""},
          {"255 Chinese name", json{{"image", "a"}, {"entries", entries(1)}, {"target", {name255}}},
           ""},
          {"256 name",
           json{{"image", "a"}, {"entries", entries(1)}, {"target", {repeat("n", 256)}}},
           "params.target[0] 最多 255 个字符"},
          {"empty name", json{{"image", "a"}, {"entries", entries(1)}, {"target", {"x", ""}}},
           "params.target[1] 至少 1 个字符"},
          {"dots and slashes pass",
           json{{"image", "a"}, {"entries", entries(1)}, {"target", {"..", ".", "a/b"}}}, ""},
          {"64 deep", json{{"image", "a"}, {"entries", entries(1)}, {"target", copies("d", 64)}},
           ""},
          {"65 deep", json{{"image", "a"}, {"entries", entries(1)}, {"target", copies("d", 65)}},
           "params.target 最多 64 项"},
      });
  expectCases([](const json& p,
                 std::string_view path) { fm::fileManagerRecords().renameParams.read(p, path); },
              {
                  {"entry empty", parse(R"({"image":"a","entry":[],"name":"b"})"),
                   "params.entry 至少 1 项"},
                  {"name 255", json{{"image", "a"}, {"entry", {"x"}}, {"name", name255}}, ""},
                  {"name null", parse(R"({"image":"a","entry":["x"],"name":null})"),
                   "params.name 应为字符串"},
              });
  expectCases([](const json& p,
                 std::string_view path) { fm::fileManagerRecords().listParams.read(p, path); },
              {
                  {"root", parse(R"({"image":"a.dsk","directory":[]})"), ""},
                  {"65 names", json{{"image", "a"}, {"directory", copies("n", 65)}},
                   "params.directory 最多 64 项"},
              });
}

TEST(FileManagerReaders, LibraryPathsAndKinds) {
  expectCases(
      described(fm::fileManagerRecords().createImageParams),
      {
          {"root directory", parse(R"({"directory":"","kind":"fat1440"})"), ""},
          {"directory 1025", json{{"directory", repeat("d", 1025)}, {"kind", "k"}},
           "params.directory 最多 1024 个字符"},
          {"kind empty", parse(R"({"directory":"","kind":""})"), "params.kind 至少 1 个字符"},
          {"kind 32", json{{"directory", ""}, {"kind", repeat("k", 32)}}, ""},
          {"kind 33", json{{"directory", ""}, {"kind", repeat("k", 33)}},
           "params.kind 最多 32 个字符"},
          {"kind null", parse(R"({"directory":"","kind":null})"), "params.kind 应为字符串"},
      });
  expectCases(
      described(fm::fileManagerRecords().treeParams),
      {
          {"root", parse(R"({"directory":""})"), ""},
          {"1024", json{{"directory", repeat("d", 1024)}}, ""},
          {"1025", json{{"directory", repeat("d", 1025)}}, "params.directory 最多 1024 个字符"},
      });
}

TEST(FileManagerReaders, DroppedPathsHaveNoUpperLength) {
  const json longPath = json::array({repeat("p", 1025)});
  // Host paths: no upper length; library paths: at most 1024.
  expectCases(
      described(fm::fileManagerRecords().importFilesParams),
      {{"import long", json{{"image", "a"}, {"directory", json::array()}, {"paths", longPath}}, ""},
       {"import empty item", parse(R"({"image":"a","directory":[],"paths":[""]})"),
        "params.paths[0] 至少 1 个字符"},
       {"import 1001",
        json{{"image", "a"}, {"directory", json::array()}, {"paths", copies("p", 1001)}},
        "params.paths 最多 1000 项"}});
  expectCases(described(fm::fileManagerRecords().copyInFilesParams),
              {{"copy in long", json{{"directory", ""}, {"paths", longPath}}, ""}});
  expectCases(described(fm::fileManagerRecords().removeItemsParams),
              {{"remove long", json{{"paths", longPath}}, "params.paths[0] 最多 1024 个字符"},
               {"remove none", parse(R"({"paths":[]})"), "params.paths 至少 1 项"}});
  expectCases(
      described(fm::fileManagerRecords().moveItemsParams),
      {{"move long", json{{"paths", longPath}, {"target", ""}}, "params.paths[0] 最多 1024 个字符"},
       {"move to root", parse(R"({"paths":["a"],"target":""})"), ""},
       {"target missing", parse(R"({"paths":["a"]})"), "params.target 缺少"}});
}

TEST(FileManagerReaders, SetRootNeedsTheKeyAndTakesNull) {
  expectCases([](const json& p,
                 std::string_view path) { fm::fileManagerRecords().setRootParams.read(p, path); },
              {
                  {"null", parse(R"({"path":null})"), ""},
                  {"text", parse(R"({"path":"/home/u/disks"})"), ""},
                  {"long text", json{{"path", repeat("p", 5000)}}, ""},
                  {"number", parse(R"({"path":5})"), "params.path 应为字符串"},
                  {"missing", parse(R"({})"), "params.path 缺少"},
              });
  EXPECT_FALSE(fm::fileManagerRecords()
                   .setRootParams.read(parse(R"({"path":null})"), "params")
                   .path.has_value());
  EXPECT_EQ(fm::fileManagerRecords().setRootParams.read(parse(R"({"path":"/d"})"), "params").path,
            "/d");
}

TEST(FileManagerReaders, RecordsHoldWhatWasSent) {
  const auto copy = fm::fileManagerRecords().copyParams.read(
      parse(R"({"image":"a.dsk","entries":[["X","Y"],["Z"]],"targetImage":"b.po","target":["T"]})"),
      "params");
  EXPECT_EQ(copy.image, "a.dsk");
  EXPECT_EQ(copy.entries, (std::vector<std::vector<std::string>>{{"X", "Y"}, {"Z"}}));
  EXPECT_EQ(copy.targetImage, "b.po");
  EXPECT_EQ(copy.target, (std::vector<std::string>{"T"}));

  const auto folder = fm::fileManagerRecords().makeFolderParams.read(
      parse(R"({"directory":"","name":"新"})"), "params");
  EXPECT_EQ(folder.directory, "");
  EXPECT_EQ(folder.name, "新");
  EXPECT_EQ(
      fm::fileManagerRecords().undoParams.read(parse(R"({"image":"x/y.dsk"})"), "params").image,
      "x/y.dsk");
}

}  // namespace
}  // namespace requests_file_manager_readers_test
