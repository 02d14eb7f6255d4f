// The media library's text and path functions and its strict reply readers: tables of good and
// broken replies, each broken one rejected as a whole.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "file_manager_rig.hpp"
#include "velbra/shell/logic/filemanager/file_manager_readers.hpp"
#include "velbra/shell/logic/filemanager/file_manager_texts.hpp"

namespace velbra::tests::filemanager {
namespace {

using namespace win32::logic;
using win32::contracts::CoreReply;

TEST(FileManagerTexts, PathsRebaseOnlyAtFolderBoundaries) {
  EXPECT_EQ(fileNameOf("games/disk.dsk"), "disk.dsk");
  EXPECT_EQ(fileNameOf("disk.dsk"), "disk.dsk");
  EXPECT_EQ(fileNameOf("games/"), "");
  EXPECT_EQ(parentOf("disk.dsk"), "");
  EXPECT_EQ(parentOf("a/b/c"), "a/b");
  struct Case {
    const char* path;
    const char* from;
    const char* to;
    const char* rebased;
  };
  for (const auto& c :
       std::vector<Case>{{"a/b/c", "a/b", "x", "x/c"},
                         {"a/bc", "a/b", "x", "a/bc"},  // a name prefix is no folder
                         {"a/b", "a/b", "x/y", "x/y"},
                         {"z/a/b", "a/b", "x", "z/a/b"},
                         {"a/b/c/d", "a", "", "/b/c/d"}}) {
    EXPECT_EQ(rebasePath(c.path, c.from, c.to), c.rebased) << c.path << " from " << c.from;
  }
  EXPECT_TRUE(isAtOrUnder("a/b", "a/b"));
  EXPECT_TRUE(isAtOrUnder("a/b/c.dsk", "a"));
  EXPECT_FALSE(isAtOrUnder("ab/c.dsk", "a"));
  EXPECT_EQ(leafNames({"a/b.dsk", "c"}), (std::vector<std::string>{"b.dsk", "c"}));
  EXPECT_EQ(moveTargetText("games/old"), "文件夹“old”");
  EXPECT_EQ(moveTargetText(""), "目录");
}

TEST(FileManagerTexts, NumbersSizesAndNames) {
  EXPECT_EQ(formatNumber(1.5, 2), "1.5");
  EXPECT_EQ(formatNumber(2.0, 1), "2");
  EXPECT_EQ(formatNumber(100.0, 0), "100");
  struct Size {
    std::uint64_t bytes;
    const char* text;
  };
  for (const auto& c : std::vector<Size>{{143360, "140 KB"},
                                         {116736, "114 KB"},
                                         {1474560, "1.41 MB"},
                                         {1536, "1.5 KB"},
                                         {1048575, "1024 KB"},
                                         {1048576, "1 MB"},
                                         {1023, "1023 字节"},
                                         {0, "0 字节"}}) {
    EXPECT_EQ(byteSizeText(c.bytes), c.text) << c.bytes;
  }
  EXPECT_EQ(entrySizeText(1234567, false), "1,234,567");
  EXPECT_EQ(entrySizeText(1000, false), "1,000");
  EXPECT_EQ(entrySizeText(999, false), "999");
  EXPECT_EQ(entrySizeText(0, false), "0");
  EXPECT_EQ(entrySizeText(12800, true), "≈12,800");
  EXPECT_EQ(upperExtension("Disk.dsk"), "DSK");
  EXPECT_EQ(upperExtension("README"), "");
  EXPECT_EQ(upperExtension(".bashrc"), "BASHRC");
  EXPECT_EQ(extensionOf(".hidden"), "");
  EXPECT_EQ(extensionOf("notes.tar.gz"), "gz");

  const auto entries = [](std::vector<std::string> names) {
    std::vector<win32::contracts::FileEntryView> out;
    for (auto& name : names) out.push_back({name, false, "", "", "", false});
    return out;
  };
  EXPECT_EQ(newDirectoryName({}), "NEWDIR");
  EXPECT_EQ(newDirectoryName(entries({"newdir", "NEWDIR1"})), "NEWDIR2");
  EXPECT_EQ(newDirectoryName(entries({"NEWDIR", "newdir1"})), "NEWDIR2");
  std::vector<std::string> all{"NEWDIR"};
  for (int i = 1; i <= 999; ++i) all.push_back("NEWDIR" + std::to_string(i));
  EXPECT_EQ(newDirectoryName(entries(all)), "NEWDIR999")
      << "the core refuses it and the user sees that";

  EXPECT_EQ(errorText(CoreReply{false, nullptr, "filemanager.noRoot", ""}), "filemanager.noRoot");
  EXPECT_EQ(errorText(CoreReply{false, nullptr, "filemanager.noRoot", "没有媒体库"}), "没有媒体库");
}

TEST(FileManagerTexts, MoveQuestionNamesOneItemOrCountsThem) {
  FakeConfirmation confirmation;
  confirmation.answer = false;
  EXPECT_FALSE(confirmMove(confirmation, {"游戏"}, "目录"));
  confirmation.answer = true;
  EXPECT_TRUE(confirmMove(confirmation, {"a", "b", "c"}, "目录"));
  EXPECT_EQ(confirmation.asked, (std::vector<Question>{{"移动", "把“游戏”移动到目录？"},
                                                       {"移动", "把选中的 3 项移动到目录？"}}));
}

TEST(FileManagerReaders, TreeResultsReadWholeOrNotAtAll) {
  const auto good = treeResult({treeNode("games", "folder"), treeNode("a.dsk", "floppy", 143360)});
  const auto read = readTreeResult(good);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->root, "/media");
  EXPECT_TRUE(read->available);
  ASSERT_EQ(read->nodes.size(), 2u);
  EXPECT_EQ(read->nodes[1],
            (win32::contracts::FileTreeNodeView{"a.dsk", "a.dsk", false, "floppy", 143360}));

  auto nullRoot = good;
  nullRoot["root"] = nullptr;
  ASSERT_TRUE(readTreeResult(nullRoot));
  EXPECT_EQ(readTreeResult(nullRoot)->root, "");
  auto numberRoot = good;
  numberRoot["root"] = 5;
  EXPECT_TRUE(readTreeResult(numberRoot)) << "a root of another type is no root, not an error";

  const auto broken = [&](const std::function<void(json&)>& change) {
    auto result = good;
    change(result);
    return result;
  };
  const std::vector<std::pair<const char*, json>> cases{
      {"not an object", json::array()},
      {"no available", broken([](json& r) { r.erase("available"); })},
      {"available a string", broken([](json& r) { r["available"] = "true"; })},
      {"no nodes", broken([](json& r) { r.erase("nodes"); })},
      {"nodes an object", broken([](json& r) { r["nodes"] = json::object(); })},
      {"a node not an object", broken([](json& r) { r["nodes"].push_back("x"); })},
      {"negative size", broken([](json& r) { r["nodes"][1]["size"] = -1; })},
      {"fractional size", broken([](json& r) { r["nodes"][1]["size"] = 1.5; })},
      {"no kind", broken([](json& r) { r["nodes"][0].erase("kind"); })},
      {"no path", broken([](json& r) { r["nodes"][0].erase("path"); })},
      {"name a number", broken([](json& r) { r["nodes"][0]["name"] = 1; })},
      {"directory a number", broken([](json& r) { r["nodes"][0]["directory"] = 1; })},
      {"size above the signed range",
       broken([](json& r) { r["nodes"][1]["size"] = 18446744073709551615ull; })},
  };
  for (const auto& [what, result] : cases) EXPECT_FALSE(readTreeResult(result)) << what;
}

TEST(FileManagerReaders, ListingResultsTakeOptionalFieldsLeniently) {
  auto good = listResult({listEntry("HELLO", false, 1000), listEntry("GAMES", true, 512)}, 2);
  good["entries"][0]["sizeIsAllocated"] = true;
  good["drive"] = 1;
  good["readOnlyReason"] = "在软驱里写保护";
  const auto read = readListingResult(good);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->format, "appledos33");
  EXPECT_EQ(read->sectorsPerTrack, 16);
  EXPECT_EQ(read->drive, 1);
  EXPECT_EQ(read->readOnlyReason, "在软驱里写保护");
  EXPECT_EQ(read->undoDepth, 2);
  ASSERT_EQ(read->entries.size(), 2u);
  EXPECT_EQ(read->entries[0].size, "≈1,000");
  EXPECT_EQ(read->entries[1].size, "") << "a folder has no size text";

  struct Lenient {
    const char* what;
    const char* key;
    json value;
    std::int32_t sectors;
    std::int32_t drive;
  };
  for (const auto& c : std::vector<Lenient>{{"sectors null", "sectorsPerTrack", nullptr, 0, -1},
                                            {"sectors a string", "sectorsPerTrack", "16", 0, -1},
                                            {"drive null", "drive", nullptr, 16, -1},
                                            {"drive a string", "drive", "0", 16, -1}}) {
    auto result = listResult({});
    if (std::string(c.key) == "sectorsPerTrack")
      result["fileSystem"][c.key] = c.value;
    else
      result[c.key] = c.value;
    const auto lenient = readListingResult(result);
    ASSERT_TRUE(lenient) << c.what;
    EXPECT_EQ(lenient->sectorsPerTrack, c.sectors) << c.what;
    EXPECT_EQ(lenient->drive, c.drive) << c.what;
  }

  const auto broken = [](const std::function<void(json&)>& change) {
    auto result = listResult({listEntry("HELLO", false, 10)});
    change(result);
    return result;
  };
  const std::vector<std::pair<const char*, json>> cases{
      {"not an object", "x"},
      {"no fileSystem", broken([](json& r) { r.erase("fileSystem"); })},
      {"fileSystem not an object", broken([](json& r) { r["fileSystem"] = "fat12"; })},
      {"no format", broken([](json& r) { r["fileSystem"].erase("format"); })},
      {"no formatName", broken([](json& r) { r["fileSystem"].erase("formatName"); })},
      {"writable a string", broken([](json& r) { r["fileSystem"]["writable"] = "yes"; })},
      {"no subdirectories", broken([](json& r) { r["fileSystem"].erase("subdirectories"); })},
      {"undoDepth -1", broken([](json& r) { r["undoDepth"] = -1; })},
      {"undoDepth 1.0", broken([](json& r) { r["undoDepth"] = 1.0; })},
      {"no capacity", broken([](json& r) { r.erase("capacity"); })},
      {"freeSpace negative", broken([](json& r) { r["freeSpace"] = -5; })},
      {"no entries", broken([](json& r) { r.erase("entries"); })},
      {"entry size 1.5", broken([](json& r) { r["entries"][0]["size"] = 1.5; })},
      {"entry without locked", broken([](json& r) { r["entries"][0].erase("locked"); })},
      {"entry without modified", broken([](json& r) { r["entries"][0].erase("modified"); })},
      {"entry without sizeIsAllocated",
       broken([](json& r) { r["entries"][0].erase("sizeIsAllocated"); })},
      {"entry type null", broken([](json& r) { r["entries"][0]["type"] = nullptr; })},
      {"entry not an object", broken([](json& r) { r["entries"].push_back(1); })},
  };
  for (const auto& [what, result] : cases) EXPECT_FALSE(readListingResult(result)) << what;
}

TEST(FileManagerReaders, BlankKindsAndExportItems) {
  const json kinds{{"kinds",
                    {{{"id", "fat1440"}, {"title", "1.44 MB"}, {"extension", "img"}},
                     {{"id", "prodos"}, {"title", "ProDOS"}}}}};
  ASSERT_TRUE(readBlankKinds(kinds));
  EXPECT_EQ(*readBlankKinds(kinds), (std::vector<win32::contracts::BlankImageKind>{
                                        {"fat1440", "1.44 MB"}, {"prodos", "ProDOS"}}));
  EXPECT_FALSE(readBlankKinds({{"kinds", {{{"id", "fat1440"}}}}})) << "an element without a title";
  EXPECT_FALSE(readBlankKinds({{"kinds", json::object()}}));
  EXPECT_FALSE(readBlankKinds(json::array()));

  const json items{
      {"items",
       {{{"path", {"GAMES"}}, {"directory", true}, {"content", "not base64 but a folder"}},
        {{"path", {"GAMES", "EMPTY"}}, {"directory", false}, {"content", ""}},
        {{"path", {"GAMES", "HI.TXT"}}, {"directory", false}, {"content", "SGk="}}}}};
  const auto read = readExportItems(items);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 3u);
  EXPECT_EQ((*read)[0].path, "GAMES");
  EXPECT_TRUE((*read)[0].directory);
  EXPECT_TRUE((*read)[0].content.empty());
  EXPECT_EQ((*read)[1].path, "GAMES/EMPTY");
  EXPECT_TRUE((*read)[1].content.empty());
  EXPECT_EQ((*read)[2].content, (std::vector<std::uint8_t>{'H', 'i'}));

  const auto item = [](json path, json directory, json content) {
    return json{{"items",
                 {{{"path", std::move(path)},
                   {"directory", std::move(directory)},
                   {"content", std::move(content)}}}}};
  };
  const std::vector<std::pair<const char*, json>> cases{
      {"empty path", item(json::array(), false, "")},
      {"path a string", item("A", false, "")},
      {"path with a number", item({"A", 1}, false, "")},
      {"directory missing", json{{"items", {{{"path", {"A"}}, {"content", ""}}}}}},
      {"content null", item({"A"}, false, nullptr)},
      {"content not a multiple of 4", item({"A"}, false, "SGk")},
      {"padding inside", item({"A"}, false, "SG=k")},
      {"three padding signs", item({"A"}, false, "S===")},
      {"url alphabet", item({"A"}, false, "SG-_")},
      {"an item not an object", json{{"items", {1}}}},
      {"items not an array", json{{"items", json::object()}}},
  };
  for (const auto& [what, result] : cases) EXPECT_FALSE(readExportItems(result)) << what;

  EXPECT_EQ(*decodeStrictBase64("TWFu"), (std::vector<std::uint8_t>{'M', 'a', 'n'}));
  EXPECT_EQ(*decodeStrictBase64("TWE="), (std::vector<std::uint8_t>{'M', 'a'}));
  EXPECT_EQ(*decodeStrictBase64("TQ=="), (std::vector<std::uint8_t>{'M'}));
  EXPECT_TRUE(decodeStrictBase64("")->empty());
}

}  // namespace
}  // namespace velbra::tests::filemanager
