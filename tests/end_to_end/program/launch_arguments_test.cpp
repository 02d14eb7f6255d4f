// The command line read into the launch record: every option's forms and value tests, the
// positional cartridge, and what is dropped without a trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velbra/shell/platform/launch_arguments.hpp"

namespace velbra::programtest {
namespace {

using win32::contracts::UserDataKind;
using win32::shared::LaunchArguments;
using win32::shared::parseLaunchArguments;

struct Case {
  const char* name;
  std::vector<std::string> arguments;
  LaunchArguments expected;
};

LaunchArguments with(void (*set)(LaunchArguments&)) {
  LaunchArguments a;
  set(a);
  return a;
}

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"nothing", {}, {}},
      {"positional upper-case extension", {"game.NES"}, with([](LaunchArguments& a) {
         a.cartridge = "game.NES";
       })},
      {"a bad --cartridge= ends that search, the positional rule applies",
       {"--cartridge=a.txt", "b.nes"},
       with([](LaunchArguments& a) { a.cartridge = "b.nes"; })},
      {"the first --cartridge= wins",
       {"--cartridge=x.nes", "--cartridge=y.nes"},
       with([](LaunchArguments& a) { a.cartridge = "x.nes"; })},
      {"a bare --cartridge is passed over alone",
       {"--cartridge", "game.nes"},
       with([](LaunchArguments& a) { a.cartridge = "game.nes"; })},
      {"the value of a bare value option is never a cartridge",
       {"--user-data-dir", "/games.nes"},
       with([](LaunchArguments& a) { a.userDataDir = "/games.nes"; })},
      {"an option with = is passed over", {"--x=y.nes", "z.nes"}, with([](LaunchArguments& a) {
         a.cartridge = "z.nes";
       })},
      {"a single dash is a candidate", {"-a.nes"}, with([](LaunchArguments& a) {
         a.cartridge = "-a.nes";
       })},
      {"too short to be a cartridge", {".ne", "nes"}, {}},
      {"port with leading zeros", {"--debug-port=00080"}, with([](LaunchArguments& a) {
         a.debugPort = 80;
       })},
      {"port as the next argument", {"--debug-port", "65535"}, with([](LaunchArguments& a) {
         a.debugPort = 65535;
       })},
      {"port 0", {"--debug-port=0"}, {}},
      {"port 65536", {"--debug-port=65536"}, {}},
      {"port of six digits", {"--debug-port=123456"}, {}},
      {"negative port", {"--debug-port=-1"}, {}},
      {"empty port", {"--debug-port="}, {}},
      {"port last without a value", {"--debug-port"}, {}},
      {"port with a blank", {"--debug-port= 80"}, {}},
      {"move to profile", {"--move-user-data=profile"}, with([](LaunchArguments& a) {
         a.moveUserData = UserDataKind::profile;
       })},
      {"move beside the program", {"--move-user-data", "executable"}, with([](LaunchArguments& a) {
         a.moveUserData = UserDataKind::executable;
       })},
      {"move target is case-sensitive", {"--move-user-data=Profile"}, {}},
      {"largest wait pid", {"--wait-pid=4294967295"}, with([](LaunchArguments& a) {
         a.waitPid = 4294967295U;
       })},
      {"wait pid past 32 bits", {"--wait-pid=4294967296"}, {}},
      {"wait pid 0", {"--wait-pid=0"}, {}},
      {"a bare option takes the next argument even when it is an option",
       {"--wait-pid", "--apply-update=x"},
       with([](LaunchArguments& a) { a.applyUpdate = "x"; })},
      {"an option merely starting with the name has neither form", {"--debug-portx=80"}, {}},
      {"unknown options and words are dropped", {"--fullscreen", "hello", "--speed=2"}, {}},
  };
  return table;
}

TEST(LaunchArguments, EveryCaseOfTheTable) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const LaunchArguments got = parseLaunchArguments(c.arguments);
    EXPECT_EQ(got.cartridge, c.expected.cartridge);
    EXPECT_EQ(got.debugPort, c.expected.debugPort);
    EXPECT_EQ(got.userDataDir, c.expected.userDataDir);
    EXPECT_EQ(got.moveUserData, c.expected.moveUserData);
    EXPECT_EQ(got.waitPid, c.expected.waitPid);
    EXPECT_EQ(got.applyUpdate, c.expected.applyUpdate);
  }
}

TEST(LaunchArguments, PathLengthLimits) {
  const std::string longPath = repeat('a', 4093) + ".nes";  // 4097 bytes
  EXPECT_FALSE(parseLaunchArguments({longPath}).cartridge);
  EXPECT_EQ(parseLaunchArguments({"--cartridge=" + longPath}).cartridge, longPath);
  const std::string longest = repeat('a', 4092) + ".nes";
  EXPECT_EQ(parseLaunchArguments({longest}).cartridge, longest);
  EXPECT_EQ(parseLaunchArguments({"--user-data-dir=" + repeat('d', 4096)}).userDataDir,
            repeat('d', 4096));
  EXPECT_FALSE(parseLaunchArguments({"--user-data-dir=" + repeat('d', 4097)}).userDataDir);
  EXPECT_FALSE(parseLaunchArguments({"--apply-update="}).applyUpdate);
}

TEST(LaunchArguments, ArgumentsThatAreNoUtf8ArriveEmpty) {
  const char* argv[] = {"velbra", "game.nes", "bad\xff.nes", nullptr};
  const auto arguments = win32::shared::commandLineArguments(3, argv);
  ASSERT_EQ(arguments.size(), 2u);
  EXPECT_EQ(arguments[0], "game.nes");
  EXPECT_EQ(arguments[1], "");
}

}  // namespace
}  // namespace velbra::programtest
