// Moving the user data: a tree of a few thousand files both ways (and across file systems), the
// target checks, the instance entries, a failure injected at every step of the move, and a copy
// that no longer matches its source.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <map>

#include "shell/platform/support.hpp"
#include "velbra/shell/infra/user_data_move.hpp"

namespace velbra::shell_userdata_test {
namespace {

namespace fs = std::filesystem;
using shell_platform_test::readFile;
using shell_platform_test::TempFolder;
using shell_platform_test::writeFile;
using win32::infra::MoveFileSystem;
using win32::infra::moveUserDataDirectory;

using Tree = std::map<std::string, std::string>;  // relative path -> content; "/" ends a folder

Tree treeOf(const fs::path& folder) {
  Tree tree;
  if (!fs::exists(folder)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string rel = fs::relative(entry.path(), folder).string();
    if (entry.is_directory()) {
      tree[rel + "/"] = "";
    } else {
      tree[rel] = readFile(entry.path());
    }
  }
  return tree;
}

void makeTree(const fs::path& folder, const Tree& tree) {
  fs::create_directories(folder);
  for (const auto& [rel, content] : tree) {
    if (rel.back() == '/') {
      fs::create_directories(folder / rel);
    } else {
      writeFile(folder / rel, content);
    }
  }
}

// A user-data folder with `files` files in nested folders, of sizes 0 to 300 bytes.
Tree sampleData(int files) {
  Tree tree{{"config/shell-state.json", "{\"x\":1}"}, {"saves/", ""}, {"empty-folder/", ""}};
  for (int i = 0; i < files; ++i) {
    const std::string machine = "roms/m" + std::to_string(i % 40) + "/";
    const std::string folder = machine + "d" + std::to_string(i % 7) + "/";
    tree[machine] = "";
    tree[folder] = "";
    tree[folder + "f" + std::to_string(i) + ".bin"] =
        std::string(static_cast<std::size_t>(i * 37 % 301), char('a' + i % 26));
  }
  tree["roms/"] = "";
  tree["config/"] = "";
  return tree;
}

struct Places {
  TempFolder temp;
  fs::path app = temp.path() / "app";
  fs::path portable = app / "velbra-data";
  fs::path profile = temp.path() / "home" / ".local" / "share" / "Velbra";
  Places() { fs::create_directories(app); }
};

TEST(UserDataMove, AFewThousandFilesGoToTheProfileAndBack) {
  Places places;
  const Tree data = sampleData(3000);
  makeTree(places.portable, data);
  writeFile(places.portable / "lockfile", "");
  writeFile(places.portable / "run" / "velbra.sock", "");

  auto result = moveUserDataDirectory(places.app, places.profile, true);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.message, "");
  EXPECT_EQ(treeOf(places.profile), data) << "everything but the instance entries";
  EXPECT_FALSE(fs::exists(places.portable));
  EXPECT_FALSE(fs::exists(places.app / "velbra-data.old"));
  EXPECT_FALSE(fs::exists(places.profile.string() + ".tmp"));

  result = moveUserDataDirectory(places.app, places.profile, false);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(treeOf(places.portable), data);
  EXPECT_FALSE(fs::exists(places.profile));
  EXPECT_FALSE(fs::exists(places.portable.string() + ".tmp"));
}

// /dev/shm when it is another file system than the temporary folder; else a tmpfs mounted for
// the test when this process may mount one.
struct OtherFileSystem {
  fs::path folder;
  bool mounted = false;
  explicit OtherFileSystem(const fs::path& scratch) {
    struct stat here {};
    struct stat shm {};
    if (::stat(scratch.c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 &&
        here.st_dev != shm.st_dev && ::access("/dev/shm", W_OK) == 0) {
      folder = fs::path("/dev/shm") / ("velbra-move-" + std::to_string(::getpid()));
      fs::create_directories(folder);
      return;
    }
    const fs::path point = scratch / "tmpfs";
    fs::create_directories(point);
    if (::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=64m") == 0) {
      folder = point;
      mounted = true;
    }
  }
  ~OtherFileSystem() {
    if (mounted) {
      ::umount(folder.c_str());
    } else if (!folder.empty()) {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  }
};

TEST(UserDataMove, AcrossFileSystems) {
  Places places;
  OtherFileSystem other(places.temp.path());
  if (other.folder.empty())
    GTEST_SKIP() << "no second file system: /dev/shm is the same one and mounting is refused";
  const fs::path profile = other.folder / "Velbra";
  const Tree data = sampleData(2000);
  makeTree(places.portable, data);
  auto result = moveUserDataDirectory(places.app, profile, true);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(treeOf(profile), data);
  EXPECT_FALSE(fs::exists(places.portable));
  result = moveUserDataDirectory(places.app, profile, false);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(treeOf(places.portable), data);
  EXPECT_FALSE(fs::exists(profile));
  // A rename that would cross file systems copies the tree and removes the original.
  MoveFileSystem files;
  EXPECT_FALSE(files.rename(places.portable, other.folder / "renamed"));
  EXPECT_EQ(treeOf(other.folder / "renamed"), data);
  EXPECT_FALSE(fs::exists(places.portable));
}

TEST(UserDataMove, TargetChecksComeFirstAndTouchNothing) {
  struct Case {
    const char* name;
    bool toProfile;
    std::function<void(Places&)> make;
    std::string message;  // "PROFILE" stands for the profile folder's path
  };
  const std::vector<Case> cases = {
      {"portable file", false, [](Places& p) { writeFile(p.portable, "x"); },
       "软件所在的目录里已经有 velbra-data 目录。"},
      {"empty portable folder", false, [](Places& p) { fs::create_directories(p.portable); },
       "软件所在的目录里已经有 velbra-data 目录。"},
      {"dangling portable link", false,
       [](Places& p) { fs::create_symlink(p.app / "gone", p.portable); },
       "软件所在的目录里已经有 velbra-data 目录。"},
      {"profile with a file", true, [](Places& p) { writeFile(p.profile / "keep.txt", "mine"); },
       "应用数据目录里已经有 Velbra 目录，并且不是空的：PROFILE。请先处理它再切换。"},
      {"profile is a file", true, [](Places& p) { writeFile(p.profile, "mine"); },
       "应用数据目录里已经有 Velbra 目录，并且不是空的：PROFILE。请先处理它再切换。"},
  };
  for (const auto& c : cases) {
    Places places;
    const Tree data = sampleData(20);
    makeTree(c.toProfile ? places.portable : places.profile, data);
    c.make(places);
    const Tree before = treeOf(places.temp.path());
    const auto result = moveUserDataDirectory(places.app, places.profile, c.toProfile);
    std::string expected = c.message;
    if (const auto at = expected.find("PROFILE"); at != std::string::npos)
      expected.replace(at, 7, places.profile.string());
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.message, expected) << c.name;
    EXPECT_EQ(treeOf(places.temp.path()), before) << c.name;
  }
  EXPECT_EQ(moveUserDataDirectory("", "/p", true).message, "找不到软件所在的目录或应用数据目录。");
  EXPECT_EQ(moveUserDataDirectory("/a", "", false).message, "找不到软件所在的目录或应用数据目录。");
}

TEST(UserDataMove, AnEmptyProfileFolderAndLeftoversDoNotBlock) {
  Places places;
  const Tree data = sampleData(30);
  makeTree(places.portable, data);
  fs::create_directories(places.profile);
  writeFile(places.profile.string() + ".tmp/half/copied.bin", "stale");
  writeFile(places.app / "velbra-data.old" / "older.bin", "stale");
  const auto result = moveUserDataDirectory(places.app, places.profile, true);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(treeOf(places.profile), data);
  EXPECT_FALSE(fs::exists(places.app / "velbra-data.old"));
  EXPECT_FALSE(fs::exists(places.profile.string() + ".tmp"));
}

TEST(UserDataMove, AMissingSourceLeavesAnEmptyTarget) {
  Places places;
  const auto result = moveUserDataDirectory(places.app, places.profile, false);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_TRUE(fs::is_directory(places.portable));
  EXPECT_TRUE(fs::is_empty(places.portable));
}

TEST(UserDataMove, OnlyTheExactInstanceEntriesAtTheTopStayBehind) {
  Places places;
  makeTree(places.profile, {{"lockfile", ""},
                            {"run/velbra.sock", ""},
                            {"LockFile", "case differs"},
                            {"RUN/x", "case differs"},
                            {"run.txt", "kept"},
                            {"runs/y", "kept"},
                            {"config/lockfile", "not at the top"},
                            {"config/run/z", "not at the top"}});
  const auto result = moveUserDataDirectory(places.app, places.profile, false);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(treeOf(places.portable), (Tree{{"LockFile", "case differs"},
                                           {"RUN/", ""},
                                           {"RUN/x", "case differs"},
                                           {"run.txt", "kept"},
                                           {"runs/", ""},
                                           {"runs/y", "kept"},
                                           {"config/", ""},
                                           {"config/lockfile", "not at the top"},
                                           {"config/run/", ""},
                                           {"config/run/z", "not at the top"}}));
}

TEST(UserDataMove, LinksAreCopiedAsWhatTheyLeadTo) {
  Places places;
  makeTree(places.temp.path() / "outside",
           {{"data.bin", "outside bytes"}, {"folder/inner", "not copied"}});
  makeTree(places.profile, {{"own.bin", "own"}});
  fs::create_symlink(places.temp.path() / "outside" / "data.bin", places.profile / "linked.bin");
  fs::create_directory_symlink(places.temp.path() / "outside" / "folder",
                               places.profile / "linked-folder");
  const auto result = moveUserDataDirectory(places.app, places.profile, false);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(treeOf(places.portable),
            (Tree{{"own.bin", "own"}, {"linked.bin", "outside bytes"}, {"linked-folder/", ""}}));
  EXPECT_FALSE(fs::is_symlink(places.portable / "linked.bin"));
  EXPECT_EQ(readFile(places.temp.path() / "outside" / "data.bin"), "outside bytes");
}

// Fails the n-th change of the file system (directory creation, file copy or rename), counting
// from 1; n = 0 fails nothing. Can also grow a file after it was copied.
class FailingFileSystem final : public MoveFileSystem {
 public:
  explicit FailingFileSystem(int failAt) : failAt_(failAt) {}
  std::error_code createDirectories(const fs::path& path) override {
    if (due()) return {ENOSPC, std::system_category()};
    return MoveFileSystem::createDirectories(path);
  }
  std::error_code copyFile(const fs::path& from, const fs::path& to) override {
    if (due()) return {EIO, std::system_category()};
    const auto error = MoveFileSystem::copyFile(from, to);
    if (!error && from.filename() == growAfterCopy) writeFile(from, readFile(from) + "more");
    return error;
  }
  std::error_code rename(const fs::path& from, const fs::path& to) override {
    if (due()) return {EACCES, std::system_category()};
    return MoveFileSystem::rename(from, to);
  }
  int steps() const { return count_; }
  std::string growAfterCopy;

 private:
  bool due() { return ++count_ == failAt_; }
  int failAt_;
  int count_ = 0;
};

TEST(UserDataMove, AFailureAtEveryStepLeavesOneWholeCopy) {
  for (const bool toProfile : {true, false}) {
    const Tree data = sampleData(12);
    int steps = 0;
    {
      Places places;
      makeTree(toProfile ? places.portable : places.profile, data);
      FailingFileSystem counting(0);
      ASSERT_TRUE(moveUserDataDirectory(places.app, places.profile, toProfile, counting).ok);
      steps = counting.steps();
    }
    ASSERT_GT(steps, 20);
    for (int failAt = 1; failAt <= steps; ++failAt) {
      Places places;
      const fs::path& source = toProfile ? places.portable : places.profile;
      const fs::path& target = toProfile ? places.profile : places.portable;
      makeTree(source, data);
      FailingFileSystem failing(failAt);
      const auto result = moveUserDataDirectory(places.app, places.profile, toProfile, failing);
      const std::string where =
          (toProfile ? "to profile, step " : "to portable, step ") + std::to_string(failAt);
      ASSERT_FALSE(result.ok) << where;
      const bool copyStep = result.message.rfind("复制用户数据失败：", 0) == 0;
      const bool swapStep = result.message.rfind("切换失败：", 0) == 0;
      EXPECT_TRUE(copyStep || swapStep) << where << ": " << result.message;
      EXPECT_NE(result.message.find("（错误码 "), std::string::npos) << where;
      EXPECT_EQ(treeOf(source), data) << where << ": the data stays where it was";
      EXPECT_FALSE(fs::exists(target)) << where;
      EXPECT_FALSE(fs::exists(target.string() + ".tmp")) << where;
      EXPECT_FALSE(fs::exists(places.app / "velbra-data.old")) << where;
    }
  }
}

TEST(UserDataMove, ACopyThatNoLongerMatchesIsGivenUp) {
  Places places;
  const Tree data = sampleData(10);
  makeTree(places.portable, data);
  FailingFileSystem growing(0);
  growing.growAfterCopy = "f3.bin";
  const auto result = moveUserDataDirectory(places.app, places.profile, true, growing);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "复制后核对发现文件与原来的不一致，已放弃。");
  EXPECT_TRUE(fs::is_directory(places.portable));
  EXPECT_EQ(treeOf(places.portable).size(), data.size());
  EXPECT_FALSE(fs::exists(places.profile));
  EXPECT_FALSE(fs::exists(places.profile.string() + ".tmp"));
}

TEST(UserDataMove, TheListingKeysAreRelativeNamesWithSizes) {
  TempFolder temp;
  makeTree(temp.path(),
           {{"a.bin", "12345"}, {"Sub/B.bin", ""}, {"lockfile", "1"}, {"run/x", "22"}});
  std::map<std::string, std::uint64_t> all;
  std::map<std::string, std::uint64_t> withoutInstance;
  std::error_code error;
  ASSERT_TRUE(win32::infra::listUserDataFiles(temp.path(), false, all, error));
  ASSERT_TRUE(win32::infra::listUserDataFiles(temp.path(), true, withoutInstance, error));
  EXPECT_EQ(all, (std::map<std::string, std::uint64_t>{
                     {"Sub/B.bin", 0}, {"a.bin", 5}, {"lockfile", 1}, {"run/x", 2}}));
  EXPECT_EQ(withoutInstance,
            (std::map<std::string, std::uint64_t>{{"Sub/B.bin", 0}, {"a.bin", 5}}));
  EXPECT_FALSE(win32::infra::listUserDataFiles(temp.path() / "missing", false, all, error));
  EXPECT_EQ(win32::infra::relativeToBase("/a/b/c", "/a"), fs::path("b/c"));
  EXPECT_EQ(win32::infra::relativeToBase("/a", "/a"), fs::path("."));
  EXPECT_EQ(win32::infra::relativeToBase("a/b", "/a"), fs::path());
}

}  // namespace
}  // namespace velbra::shell_userdata_test
