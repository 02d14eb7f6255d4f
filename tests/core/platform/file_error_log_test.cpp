#include "platform/file_error_log.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using velbra::platform::ErrorLogEntry;
using velbra::platform::FileErrorLog;

constexpr std::int64_t kMarch1At081530042 = 17723529300420000;  // 2026-03-01T08:15:30.042Z
constexpr std::int64_t kTicksPerMilli = 10'000;

class FixedClock final : public velbra::platform::Clock {
 public:
  explicit FixedClock(std::int64_t ticks) : ticks_(ticks) {}
  std::int64_t now() const override { return ticks_.load(); }
  std::int64_t steadyNow() const override { return 0; }
  void set(std::int64_t ticks) { ticks_ = ticks; }

 private:
  std::atomic<std::int64_t> ticks_;
};

// A fresh logs folder and a pinned time zone per test.
class FileErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    logs_ = fs::path(::testing::TempDir()) /
            ("velbra-log-" + std::string(info->name()) + "-" + std::to_string(::getpid())) / "logs";
    fs::remove_all(logs_.parent_path());
    useTimeZone("UTC0");
  }
  void TearDown() override {
    fs::remove_all(logs_.parent_path());
    useTimeZone("UTC0");
  }

  static void useTimeZone(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }

  std::vector<std::string> lines(const std::string& day) const {
    std::ifstream file(logs_ / day / "errors.jsonl", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find('\r'), std::string::npos) << "lines end with a bare line feed";
    EXPECT_TRUE(all.empty() || all.back() == '\n') << "the last line is terminated";
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < all.size()) {
      const auto end = all.find('\n', start);
      result.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    return result;
  }

  fs::path logs_;
};

// "YYYY-MM-DDTHH:MM:SS.mmmZ", digits where the pattern has 9.
bool hasTimeFormat(const std::string& text) {
  const std::string pattern = "9999-99-99T99:99:99.999Z";
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

ErrorLogEntry entry(std::string module, std::string message, json context = nullptr) {
  return ErrorLogEntry{std::move(module), "core.internal", std::move(message), std::move(context)};
}

TEST_F(FileErrorLogTest, LineHoldsEveryKeyInOrderWithTheTimeFormat) {
  auto clock = std::make_shared<FixedClock>(kMarch1At081530042);
  {
    FileErrorLog log(logs_, clock);
    log.record(entry("runtime", "boom", {{"requestName", "runtime.step"}, {"requestId", "7"}}));
    log.record(entry("", "no module"));
  }
  const auto written = lines("2026-03-01");
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0],
            R"({"code":"core.internal","context":{"requestId":"7","requestName":"runtime.step"},)"
            R"("message":"boom","module":"runtime","process":"core","stack":null,)"
            R"("time":"2026-03-01T08:15:30.042Z"})");
  EXPECT_EQ(written[1],
            R"({"code":"core.internal","context":null,"message":"no module","module":null,)"
            R"("process":"core","stack":null,"time":"2026-03-01T08:15:30.042Z"})");
}

TEST_F(FileErrorLogTest, TimeFormatTable) {
  struct Case {
    std::int64_t ticks;
    const char* time;
  };
  for (const Case c :
       {Case{kMarch1At081530042, "2026-03-01T08:15:30.042Z"},
        Case{kMarch1At081530042 + 9999, "2026-03-01T08:15:30.042Z"},
        Case{0, "1970-01-01T00:00:00.000Z"}, Case{-5000000, "1969-12-31T23:59:59.500Z"},
        Case{-1, "1969-12-31T23:59:59.999Z"}}) {
    const json line = json::parse(FileErrorLog::formatLine(entry("m", "x"), c.ticks));
    EXPECT_EQ(line["time"], c.time) << "ticks " << c.ticks;
  }
}

TEST_F(FileErrorLogTest, InvalidUtf8IsReplaced) {
  auto clock = std::make_shared<FixedClock>(kMarch1At081530042);
  { FileErrorLog(logs_, clock).record(entry("media", "bad \xC3 byte", {{"path", "\xFF"}})); }
  const auto written = lines("2026-03-01");
  ASSERT_EQ(written.size(), 1u);
  const json line = json::parse(written[0]);
  EXPECT_EQ(line["message"], "bad \xEF\xBF\xBD byte");
  EXPECT_EQ(line["context"]["path"], "\xEF\xBF\xBD");
}

TEST_F(FileErrorLogTest, EntriesAMillisecondApartShareTheFileInOrder) {
  auto clock = std::make_shared<FixedClock>(kMarch1At081530042);
  {
    FileErrorLog log(logs_, clock);
    log.record(entry("a", "first"));
    clock->set(kMarch1At081530042 + kTicksPerMilli);
    log.record(entry("a", "second"));
  }
  const auto written = lines("2026-03-01");
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(json::parse(written[0])["message"], "first");
  EXPECT_EQ(json::parse(written[1])["message"], "second");
  EXPECT_EQ(json::parse(written[1])["time"], "2026-03-01T08:15:30.043Z");
}

TEST_F(FileErrorLogTest, DayFolderFollowsLocalDateWhileTimeIsUtc) {
  useTimeZone("CST-8");  // eight hours east of UTC, no daylight saving
  constexpr std::int64_t kLocalMarch1At235959999 = 17723807999990000;
  constexpr std::int64_t kLocalMarch2At003000 = 17723826000000000;
  auto clock = std::make_shared<FixedClock>(kLocalMarch1At235959999);
  {
    FileErrorLog log(logs_, clock);
    log.record(entry("a", "before midnight"));
    clock->set(kLocalMarch2At003000);
    log.record(entry("a", "after midnight"));
  }
  const auto march1 = lines("2026-03-01");
  const auto march2 = lines("2026-03-02");
  ASSERT_EQ(march1.size(), 1u);
  ASSERT_EQ(march2.size(), 1u);
  EXPECT_EQ(json::parse(march1[0])["time"], "2026-03-01T15:59:59.999Z");
  EXPECT_EQ(json::parse(march2[0])["time"], "2026-03-01T16:30:00.000Z");
}

TEST_F(FileErrorLogTest, ThousandRecordsFromEightThreadsAreAllWrittenByTheDestructor) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 125;
  {
    FileErrorLog log(logs_, std::make_shared<velbra::platform::SystemClock>());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t] {
        for (int i = 0; i < kPerThread; ++i) {
          log.record(
              ErrorLogEntry{"runtime", "core.internal", std::to_string(i), json{{"thread", t}}});
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
  // The clock is real, so the lines may straddle a local midnight: read every day folder.
  std::vector<std::string> all;
  for (const auto& folder : fs::directory_iterator(logs_)) {
    const auto day = lines(folder.path().filename().string());
    all.insert(all.end(), day.begin(), day.end());
  }
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));

  std::map<int, int> nextOfThread;
  for (std::size_t n = 0; n < all.size(); ++n) {
    const json line = json::parse(all[n], nullptr, false);
    ASSERT_TRUE(line.is_object()) << "line " << n << ": " << all[n];
    // Re-serialising gives the same text only if the keys were already in ascending order.
    EXPECT_EQ(line.dump(), all[n]) << "line " << n;
    ASSERT_EQ(line.size(), 7u) << "line " << n << ": " << all[n];
    EXPECT_EQ(line["process"], "core");
    EXPECT_TRUE(line["stack"].is_null());
    EXPECT_TRUE(hasTimeFormat(line["time"].get<std::string>())) << all[n];
    const int thread = line["context"]["thread"];
    const int index = std::stoi(line["message"].get<std::string>());
    EXPECT_EQ(index, nextOfThread[thread]) << "thread " << thread << " out of order at line " << n;
    nextOfThread[thread] = index + 1;
  }
}

TEST_F(FileErrorLogTest, UnwritableFolderLosesLinesQuietly) {
  fs::create_directories(logs_.parent_path());
  std::ofstream(logs_) << "a file where the logs folder should be";
  auto clock = std::make_shared<FixedClock>(kMarch1At081530042);
  {
    FileErrorLog log(logs_, clock);
    for (int i = 0; i < 10; ++i) log.record(entry("a", "lost"));
  }
  EXPECT_TRUE(fs::is_regular_file(logs_));
}

}  // namespace

namespace {

// The log held by a static owner, as a program that keeps it for its whole life would.
void recordThenExit(const fs::path& logs) {
  static std::unique_ptr<FileErrorLog> log;
  log = std::make_unique<FileErrorLog>(logs, std::make_shared<FixedClock>(kMarch1At081530042));
  for (int i = 0; i < 1000; ++i) log->record(entry("a", std::to_string(i)));
  std::exit(0);
}

TEST_F(FileErrorLogTest, NormalProcessEndWritesEveryQueuedLine) {
  EXPECT_EXIT(recordThenExit(logs_), ::testing::ExitedWithCode(0), "");
  const auto written = lines("2026-03-01");
  ASSERT_EQ(written.size(), 1000u);
  EXPECT_EQ(json::parse(written.back())["message"], "999");
}

}  // namespace
