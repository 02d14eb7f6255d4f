#include "infra/debug_server/session_token.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "infra/debug/debug_endpoint_file.hpp"

namespace velbra::infra::debug {
namespace {

TEST(SessionTokenTest, IsFreshHexOf128Bits) {
  const auto a = makeSessionToken();
  const auto b = makeSessionToken();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(tokensEqual(a, a));
  EXPECT_FALSE(tokensEqual(a, b));
  EXPECT_FALSE(tokensEqual(a, a.substr(1)));
  EXPECT_FALSE(tokensEqual(a, ""));
}

TEST(SessionTokenTest, EndpointFileCarriesTheTokenForTheOwnerOnly) {
  std::random_device random;
  const auto folder =
      std::filesystem::temp_directory_path() / ("velbra-token-" + std::to_string(random()));
  const auto file = folder / "run" / "debug-endpoint.json";
  const auto token = makeSessionToken();
  ASSERT_TRUE(writeDebugEndpointFile(file, {6001, "1", "2", token}, nullptr));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream in(file);
  const auto content = nlohmann::json::parse(in);
  EXPECT_EQ(content["token"], token);
  EXPECT_EQ(content["port"], 6001);
  removeDebugEndpointFile(file);
  EXPECT_FALSE(std::filesystem::exists(file));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velbra::infra::debug
