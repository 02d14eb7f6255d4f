// The built-in plug-ins' folder: installed whole with its marker, left alone while the marker
// and the files agree, replaced whole when the archive changes, and never half-replaced.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "shell/platform/support.hpp"
#include "velbra/shell/infra/bundled_plugins.hpp"
#include "velbra/shell/infra/zip_archive.hpp"
#include "velbra/shell/platform/resources.hpp"

namespace velbra::shell_bundled_plugins_test {
namespace {

namespace fs = std::filesystem;
using shell_platform_test::readFile;
using shell_platform_test::TempFolder;
using shell_platform_test::writeFile;
using win32::infra::installBundledPlugins;
using win32::infra::listBundledPluginEntries;

// An archive held in memory: entries in order, a fingerprint of their contents, and a hook run
// before each read.
class MemoryArchive final : public win32::contracts::ResourceArchive {
 public:
  explicit MemoryArchive(std::vector<std::pair<std::string, std::string>> entries)
      : entries_(std::move(entries)) {}
  std::vector<std::string> entries() const override {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : entries_) names.push_back(name);
    return names;
  }
  std::optional<std::vector<std::uint8_t>> read(const std::string& name) const override {
    ++reads;
    if (beforeRead) beforeRead(name);
    for (const auto& [entry, bytes] : entries_) {
      if (entry == name && name != unreadable)
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    return std::nullopt;
  }
  std::string fingerprint() const override {
    std::string all;
    for (const auto& [name, bytes] : entries_) all += name + "=" + bytes + ";";
    return std::to_string(std::hash<std::string>{}(all)) + ":" + std::to_string(all.size());
  }
  mutable int reads = 0;
  std::string unreadable;
  std::function<void(const std::string&)> beforeRead;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// Every file of a folder with its content.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      out[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
  }
  return out;
}

const MemoryArchive kVersion1({{"help/index.html", "<p>"},
                               {"plugins/nrom.emap", "nrom-1"},
                               {"plugins/mmc1.emap", "mmc1-1"},
                               {"plugins/old.emap", "old-1"}});
const MemoryArchive kVersion2({{"plugins/nrom.emap", "nrom-2"},
                               {"plugins/mmc1.emap", "mmc1-2"},
                               {"plugins/new.emap", "new-2"}});

TEST(BundledPlugins, OnlyDirectEmapChildrenOfPluginsAreListed) {
  const MemoryArchive archive({{"plugins/a.emap", ""},
                               {"plugins/sub/x.emap", ""},
                               {"plugins/x.EMAP", ""},
                               {"plugins/.emap", ""},
                               {"plugins/b..emap", ""},
                               {"plugins/c\\d.emap", ""},
                               {"plugins/e:f.emap", ""},
                               {"Plugins/g.emap", ""},
                               {"plugins/", ""},
                               {"other/h.emap", ""},
                               {"plugins/z.emap", ""},
                               {"plugins/y.emap.txt", ""}});
  EXPECT_EQ(listBundledPluginEntries(archive), (std::vector<std::string>{"a.emap", "z.emap"}));
}

TEST(BundledPlugins, FirstStartInstallsAndASecondOneWritesNothing) {
  TempFolder temp;
  const fs::path target = temp.path() / "data" / "bundled-plugins";
  ASSERT_EQ(installBundledPlugins(kVersion1, target), "");
  EXPECT_EQ(contentsOf(target),
            (std::map<std::string, std::string>{{".stamp", kVersion1.fingerprint()},
                                                {"mmc1.emap", "mmc1-1"},
                                                {"nrom.emap", "nrom-1"},
                                                {"old.emap", "old-1"}}));
  EXPECT_FALSE(fs::exists(temp.path() / "data" / "bundled-plugins.tmp"));

  // Same archive: nothing is read, written or touched.
  const auto stampTime = fs::last_write_time(target / ".stamp");
  const auto fileTime = fs::last_write_time(target / "nrom.emap");
  const int reads = kVersion1.reads;
  ASSERT_EQ(installBundledPlugins(kVersion1, target), "");
  EXPECT_EQ(kVersion1.reads, reads);
  EXPECT_EQ(fs::last_write_time(target / ".stamp"), stampTime);
  EXPECT_EQ(fs::last_write_time(target / "nrom.emap"), fileTime);
}

TEST(BundledPlugins, AChangedArchiveOrAMissingFileReplacesTheWholeFolder) {
  TempFolder temp;
  const fs::path target = temp.path() / "bundled-plugins";
  ASSERT_EQ(installBundledPlugins(kVersion1, target), "");
  writeFile(target / "user-note.txt", "not ours");
  ASSERT_EQ(installBundledPlugins(kVersion2, target), "");
  EXPECT_EQ(contentsOf(target),
            (std::map<std::string, std::string>{{".stamp", kVersion2.fingerprint()},
                                                {"mmc1.emap", "mmc1-2"},
                                                {"new.emap", "new-2"},
                                                {"nrom.emap", "nrom-2"}}));
  // One plug-in deleted by hand: the next start puts the whole set back.
  fs::remove(target / "mmc1.emap");
  const int reads = kVersion2.reads;
  ASSERT_EQ(installBundledPlugins(kVersion2, target), "");
  EXPECT_EQ(kVersion2.reads - reads, 3);
  EXPECT_EQ(readFile(target / "mmc1.emap"), "mmc1-2");
  // A folder without its marker (an interrupted start) is installed again too.
  fs::remove(target / ".stamp");
  ASSERT_EQ(installBundledPlugins(kVersion2, target), "");
  EXPECT_EQ(readFile(target / ".stamp"), kVersion2.fingerprint());
  // A FIFO in the marker's place is no marker, and no start waits on it.
  fs::remove(target / ".stamp");
  ASSERT_EQ(::mkfifo((target / ".stamp").c_str(), 0600), 0);
  ASSERT_EQ(installBundledPlugins(kVersion2, target), "");
  EXPECT_EQ(readFile(target / ".stamp"), kVersion2.fingerprint());
}

// True when every file seen has the content `set` gives it.
bool partOf(const std::map<std::string, std::string>& seen,
            const std::map<std::string, std::string>& set) {
  for (const auto& [name, content] : seen) {
    const auto found = set.find(name);
    if (found == set.end() || found->second != content) return false;
  }
  return true;
}

TEST(BundledPlugins, DuringReplacementsTheNameAlwaysLeadsToOneSet) {
  TempFolder temp;
  const fs::path target = temp.path() / "bundled-plugins";
  ASSERT_EQ(installBundledPlugins(kVersion1, target), "");
  const std::map<std::string, std::string> one = contentsOf(target);
  ASSERT_EQ(installBundledPlugins(kVersion2, target), "");
  const std::map<std::string, std::string> two = contentsOf(target);
  std::atomic<bool> done{false};
  std::atomic<int> looks{0};
  std::atomic<int> missing{0};
  std::atomic<int> mixed{0};
  std::thread reader([&] {
    while (!done.load()) {
      // The folder the name leads to at this moment; the old one, once swapped out, is being
      // emptied, so a slow look may see fewer files, but never files of both versions.
      const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) {
        ++missing;
        continue;
      }
      const fs::path self = "/proc/self/fd/" + std::to_string(fd);
      std::map<std::string, std::string> seen;
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(self, error)) {
        const std::string content = readFile(entry.path());
        if (fs::exists(entry.path())) seen[entry.path().filename().string()] = content;
      }
      ::close(fd);
      if (!partOf(seen, one) && !partOf(seen, two)) ++mixed;
      ++looks;
    }
  });
  for (int round = 0; round < 60 || looks.load() < 20; ++round) {
    ASSERT_EQ(installBundledPlugins(round % 2 == 0 ? kVersion1 : kVersion2, target), "");
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(missing.load(), 0) << "of " << looks.load() << " looks";
  EXPECT_EQ(mixed.load(), 0) << "of " << looks.load() << " looks";
}

TEST(BundledPlugins, FailuresBeforeTheSwapLeaveTheOldFolderAndNoStaging) {
  TempFolder temp;
  const fs::path target = temp.path() / "bundled-plugins";
  ASSERT_EQ(installBundledPlugins(kVersion1, target), "");
  const auto before = contentsOf(target);

  MemoryArchive unreadable({{"plugins/nrom.emap", "nrom-3"}, {"plugins/mmc1.emap", "mmc1-3"}});
  unreadable.unreadable = "plugins/mmc1.emap";
  EXPECT_EQ(installBundledPlugins(unreadable, target), "读不出资源包里的预装插件：mmc1.emap");
  EXPECT_EQ(contentsOf(target), before);
  EXPECT_FALSE(fs::exists(temp.path() / "bundled-plugins.tmp"));

  // The staging folder's place is taken by a file that cannot be removed as a folder's parent:
  // a staging path below a plain file cannot be created.
  const fs::path blocked = temp.path() / "file" / "bundled-plugins";
  writeFile(temp.path() / "file", "x");
  const std::string message = installBundledPlugins(kVersion2, blocked);
  EXPECT_EQ(message.rfind("无法创建预装插件的目录：", 0), 0u) << message;
  EXPECT_NE(message.find("（错误码 20）"), std::string::npos) << message;  // ENOTDIR
}

TEST(BundledPlugins, ALeftoverStagingFolderIsClearedFirst) {
  TempFolder temp;
  const fs::path target = temp.path() / "bundled-plugins";
  writeFile(temp.path() / "bundled-plugins.tmp" / "stale.emap", "stale");
  ASSERT_EQ(installBundledPlugins(kVersion1, target), "");
  EXPECT_FALSE(fs::exists(target / "stale.emap"));
  EXPECT_FALSE(fs::exists(temp.path() / "bundled-plugins.tmp"));
}

TEST(BundledPlugins, AKilledInstallationLeavesTheOldFolderWhole) {
  TempFolder temp;
  const fs::path target = temp.path() / "bundled-plugins";
  ASSERT_EQ(installBundledPlugins(kVersion1, target), "");
  const auto before = contentsOf(target);

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The second plug-in's read tells the parent and waits to be killed: the first file of the
    // new set is in the staging folder, the rest never arrives.
    MemoryArchive slow({{"plugins/nrom.emap", "nrom-2"},
                        {"plugins/mmc1.emap", "mmc1-2"},
                        {"plugins/new.emap", "new-2"}});
    slow.beforeRead = [&](const std::string& name) {
      if (name != "plugins/mmc1.emap") return;
      const char byte = 1;
      (void)!::write(ready[1], &byte, 1);
      for (;;) ::pause();
    };
    installBundledPlugins(slow, target);
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(contentsOf(target), before) << "the old set is untouched and usable";
  EXPECT_EQ(contentsOf(temp.path() / "bundled-plugins.tmp"),
            (std::map<std::string, std::string>{{"nrom.emap", "nrom-2"}}));
  // The next start installs over the leftover.
  ASSERT_EQ(installBundledPlugins(kVersion2, target), "");
  EXPECT_EQ(readFile(target / "new.emap"), "new-2");
  EXPECT_FALSE(fs::exists(temp.path() / "bundled-plugins.tmp"));
}

TEST(BundledPlugins, TheProgramsOwnArchiveInstallsEveryPackage) {
  const auto view = win32::platform::loadResourceArchive();
  ASSERT_TRUE(view.has_value());
  const win32::infra::ZipArchive archive(view->data, view->size);
  const auto names = listBundledPluginEntries(archive);
  ASSERT_GE(names.size(), 50u);
  TempFolder temp;
  const fs::path target = temp.path() / "bundled-plugins";
  ASSERT_EQ(installBundledPlugins(archive, target), "");
  for (const auto& name : names) {
    const auto bytes = archive.read("plugins/" + name);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(readFile(target / name), std::string(bytes->begin(), bytes->end())) << name;
  }
  EXPECT_EQ(readFile(target / ".stamp"), archive.fingerprint());
  EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(names.size() + 1));
}

}  // namespace
}  // namespace velbra::shell_bundled_plugins_test
