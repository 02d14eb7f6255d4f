#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "linux/single_instance_protocol.hpp"
#include "process_support.hpp"
#include "support.hpp"
#include "velbra/shell/platform/single_instance.hpp"

namespace {

namespace platform = velbra::win32::platform;
namespace instance = velbra::win32::platform::instance;
using velbra::shell_platform_test::Child;
using velbra::shell_platform_test::readFile;
using velbra::shell_platform_test::ScopedEnv;
using velbra::shell_platform_test::TempFolder;
using velbra::shell_platform_test::waitFor;
using namespace std::chrono_literals;
using namespace std::string_literals;

const std::string kProbe = VELBRA_INSTANCE_PROBE;

std::vector<nlohmann::json> logLines(const std::filesystem::path& log) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(readFile(log));
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// Every start of a test shares one private run folder and one user-data folder.
class SingleInstance : public ::testing::Test {
 protected:
  SingleInstance() : runtime_("XDG_RUNTIME_DIR", temp_.path().native() + "/run") {
    std::filesystem::create_directory(temp_.path() / "run");
    ::chmod((temp_.path() / "run").c_str(), 0700);
  }

  std::filesystem::path folder() const { return temp_.path() / "data"; }
  std::filesystem::path log() const { return temp_.path() / "forwarded.jsonl"; }
  std::filesystem::path runFolder() const { return temp_.path() / "run" / "velbra"; }
  std::string socketPath() const {
    return (runFolder() / (instance::instanceKey(instance::canonicalFolder(folder())) + ".sock"))
        .native();
  }

  std::unique_ptr<Child> start(std::vector<std::string> options,
                               const std::vector<std::string>& arguments = {},
                               const std::filesystem::path& cwd = {}) {
    std::vector<std::string> all{"--folder", folder().native(), "--log", log().native()};
    all.insert(all.end(), options.begin(), options.end());
    all.push_back("--");
    all.insert(all.end(), arguments.begin(), arguments.end());
    return std::make_unique<Child>(kProbe, all, cwd);
  }

  std::unique_ptr<Child> startPrimary(std::vector<std::string> options = {}) {
    auto primary = start(std::move(options));
    EXPECT_TRUE(primary->waitForOutput("primary")) << primary->output();
    return primary;
  }

  // A raw connection to the primary's socket, as another program could make one.
  int connectRaw() const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath();
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
  }

  TempFolder temp_;
  ScopedEnv runtime_;
};

TEST_F(SingleInstance, SecondStartForwardsItsFolderAndArgumentsAndEnds) {
  auto primary = startPrimary();
  EXPECT_TRUE(std::filesystem::exists(folder() / "lockfile"));
  EXPECT_TRUE(std::filesystem::exists(socketPath()));

  const auto cwd = temp_.path() / "elsewhere 文件夹";
  std::filesystem::create_directory(cwd);
  auto second = start({}, {"--cartridge", "游戏.nes", "bad \xFF text", ""}, cwd);
  EXPECT_EQ(second->waitExit(), 1);
  // The answer comes after the primary's handler ran: the line is there already.
  const auto lines = logLines(log());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["cwd"], cwd.native());
  EXPECT_EQ(lines[0]["args"], nlohmann::json::array({"--cartridge", "游戏.nes", "", ""}));

  primary->signal(SIGTERM);
  EXPECT_EQ(primary->waitExit(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder() / "lockfile"));
  EXPECT_FALSE(std::filesystem::exists(socketPath()));

  // With the primary gone the next start is a primary again.
  auto next = startPrimary();
}

TEST_F(SingleInstance, OfFourSimultaneousStartsOneIsPrimary) {
  std::vector<std::unique_ptr<Child>> starts;
  for (int i = 0; i < 4; ++i) starts.push_back(start({}, {"start-" + std::to_string(i)}));
  // Three end after forwarding; the fourth keeps running as the primary.
  ASSERT_TRUE(waitFor(
      [&] {
        int ended = 0;
        for (auto& child : starts) ended += child->waitExit(0ms).has_value() ? 1 : 0;
        return ended == 3;
      },
      60s));
  Child* primary = nullptr;
  int forwarded = 0;
  for (auto& child : starts) {
    const auto code = child->waitExit(0ms);
    if (!code) {
      primary = child.get();
      continue;
    }
    EXPECT_EQ(*code, 1);
    ++forwarded;
  }
  ASSERT_NE(primary, nullptr);
  EXPECT_TRUE(primary->waitForOutput("primary"));
  EXPECT_EQ(forwarded, 3);
  EXPECT_EQ(logLines(log()).size(), 3u);
}

TEST_F(SingleInstance, AKilledPrimaryLeavesAStaleSocketTheNextStartReplaces) {
  auto crashed = startPrimary();
  crashed->signal(SIGKILL);
  EXPECT_EQ(crashed->waitExit(), -1);
  ASSERT_TRUE(std::filesystem::exists(socketPath())) << "SIGKILL leaves the socket file behind";

  auto primary = startPrimary();
  auto second = start({}, {"after-crash"});
  EXPECT_EQ(second->waitExit(), 1);
  const auto lines = logLines(log());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["args"], nlohmann::json::array({"after-crash"}));
}

TEST_F(SingleInstance, AnotherFolderHasItsOwnPrimary) {
  auto primary = startPrimary();
  std::vector<std::string> other{"--folder", (temp_.path() / "other").native(), "--log",
                                 log().native(), "--"};
  Child second(kProbe, other);
  EXPECT_TRUE(second.waitForOutput("primary"));
  second.signal(SIGTERM);
  EXPECT_EQ(second.waitExit(), 0);
}

TEST_F(SingleInstance, APrimaryThatNeverAnswersCostsTheAnswerLimit) {
  auto primary = startPrimary({"--hang"});
  const auto begin = std::chrono::steady_clock::now();
  auto second = start({"--answer-ms", "400"}, {"x"});
  EXPECT_EQ(second->waitExit(), 2);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 400ms);
}

TEST_F(SingleInstance, ALockFileHeldElsewhereGivesUpAfterTheLockLimit) {
  std::filesystem::create_directories(folder());
  const int held = ::open((folder() / "lockfile").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const auto begin = std::chrono::steady_clock::now();
  auto start1 = start({"--lock-ms", "300"});
  EXPECT_EQ(start1->waitExit(), 2);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 300ms);
  ::close(held);
  auto primary = startPrimary();
}

TEST_F(SingleInstance, MalformedAndCutMessagesReachNoHandlerAndAreAnswered) {
  auto primary = startPrimary({"--read-ms", "300"});
  auto lengthPrefixed = [](const std::string& body) {
    std::string message(4, '\0');
    for (int i = 0; i < 4; ++i) message[i] = static_cast<char>((body.size() >> (8 * i)) & 0xFF);
    return message + body;
  };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"13 bytes of noise", lengthPrefixed("not a start!!")},
      {"START without its NUL", lengthPrefixed("STARTfolder")},
      {"another tag", lengthPrefixed(std::string("STOP\0x\0", 7))},
      {"cut short of its length", std::string("\x40\0\0\0START\0", 10)},
      {"only part of the length", std::string("\x05\0", 2)},
      {"longer than 1 MiB", std::string("\x01\0\x20\0", 4)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const int fd = connectRaw();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    unsigned char answer = 0;
    EXPECT_EQ(::recv(fd, &answer, 1, 0), 1);
    EXPECT_EQ(answer, 0x01);
    ::close(fd);
  }
  EXPECT_FALSE(std::filesystem::exists(log()));

  // "START" NUL and a folder without its closing NUL: the handler runs with nothing.
  const int fd = connectRaw();
  const std::string bytes = lengthPrefixed(std::string("START\0/some/folder", 18));
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
  unsigned char answer = 0;
  EXPECT_EQ(::recv(fd, &answer, 1, 0), 1);
  ::close(fd);
  const auto lines = logLines(log());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["cwd"], "");
  EXPECT_EQ(lines[0]["args"], nlohmann::json::array());
}

TEST_F(SingleInstance, AnotherUsersStartIsDropped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a start as another user";
  auto primary = startPrimary();
  // Let the other user reach the socket at all, so that only the peer check stands in its way.
  ::chmod(temp_.path().c_str(), 0755);
  ::chmod((temp_.path() / "run").c_str(), 0711);
  ::chmod(runFolder().c_str(), 0711);
  ::chmod(socketPath().c_str(), 0777);
  const auto message = instance::buildStartMessage("/", {"from another user"});
  ASSERT_TRUE(message);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    const int fd = connectRaw();
    if (fd < 0) ::_exit(11);
    // The primary may close before the message is even sent; either way no answer comes.
    (void)::send(fd, message->data(), message->size(), MSG_NOSIGNAL);
    unsigned char answer = 0;
    ::_exit(::recv(fd, &answer, 1, 0) == 1 ? 13 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setuid, 11 connect, 13 answered";
  EXPECT_FALSE(std::filesystem::exists(log()));
  // The primary still serves its own user.
  auto second = start({}, {"same user"});
  EXPECT_EQ(second->waitExit(), 1);
  EXPECT_EQ(logLines(log()).size(), 1u);
}

TEST_F(SingleInstance, ARunFolderThatIsNotPrivateRefusesToStart) {
  std::filesystem::create_directory(temp_.path() / "elsewhere");
  std::filesystem::create_directory_symlink(temp_.path() / "elsewhere", runFolder());
  auto refused = start({});
  EXPECT_EQ(refused->waitExit(), 2);
  EXPECT_FALSE(std::filesystem::exists(folder() / "lockfile"));
}

TEST(SingleInstanceProtocol, MessagesRoundTripAndCutPartsAreDropped) {
  const auto message = instance::buildStartMessage("/work/文件夹", {"--cartridge", "a.nes", ""});
  ASSERT_TRUE(message);
  const std::string body = message->substr(4);
  EXPECT_EQ(static_cast<unsigned char>((*message)[0]), body.size());
  EXPECT_EQ(body, "START\0/work/文件夹\0--cartridge\0a.nes\0\0"s);
  const auto start = instance::parseStartMessage(body);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->workingFolder, "/work/文件夹");
  EXPECT_EQ(start->arguments, (std::vector<std::string>{"--cartridge", "a.nes", ""}));

  struct Case {
    const char* name;
    std::string body;
    bool parsed;
    std::string cwd;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {"no tag", "HELLO", false, "", {}},
      {"tag without NUL", "START", false, "", {}},
      {"tag only", std::string("START\0", 6), true, "", {}},
      {"folder without NUL", std::string("START\0/x", 8), true, "", {}},
      {"last argument cut", std::string("START\0/x\0a\0b", 12), true, "/x", {"a"}},
      {"bad UTF-8 parts", std::string("START\0\xFF\0\xC0\xAF\0ok\0", 14), true, "", {"", "ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = instance::parseStartMessage(c.body);
    ASSERT_EQ(parsed.has_value(), c.parsed);
    if (!parsed) continue;
    EXPECT_EQ(parsed->workingFolder, c.cwd);
    EXPECT_EQ(parsed->arguments, c.arguments);
  }
  EXPECT_FALSE(instance::buildStartMessage("/", {std::string(instance::kMaxMessageBytes, 'a')}));
}

TEST(SingleInstanceProtocol, KeyNamesOneFolderHoweverItIsSpelt) {
  const std::string key = instance::instanceKey(instance::canonicalFolder("/home/u/Velbra"));
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(instance::instanceKey(instance::canonicalFolder("/home/u/Velbra/")), key);
  EXPECT_EQ(instance::instanceKey(instance::canonicalFolder("/home/u/./x/../Velbra")), key);
  EXPECT_NE(instance::instanceKey(instance::canonicalFolder("/home/u/velbra")), key);
  // SHA-256("/") begins 8a5edab2.
  EXPECT_EQ(instance::instanceKey("/").substr(0, 8), "8a5edab2");
}

TEST(SingleInstanceProtocol, PeerCheckAcceptsThisUser) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  EXPECT_TRUE(instance::peerIsSameUser(pair[0]));
  ::close(pair[0]);
  ::close(pair[1]);
  // Not a socket: no credentials, so not accepted.
  EXPECT_FALSE(instance::peerIsSameUser(-1));
}

TEST(ShellProgramPath, LongProgramPathIsReadWhole) {
  TempFolder temp;
  std::filesystem::path deep = temp.path();
  while (deep.native().size() < 600) deep /= std::string(60, 'd');
  std::filesystem::create_directories(deep);
  const auto copy = deep / "probe 程序";
  std::filesystem::copy_file(kProbe, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  Child child(copy.native(), {"--print-exe"});
  EXPECT_EQ(child.waitExit(), 0);
  EXPECT_EQ(child.output(), copy.native());
}

}  // namespace
