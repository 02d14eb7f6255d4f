#pragma once
// A runtime that only records the machines it was asked to boot, a scratch user-data folder,
// and ROM images forged to a chosen CRC-32.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "contracts/runtime/runtime_service.hpp"
#include "fakes/unused_runtime.hpp"
#include "shared/core_error.hpp"
#include "shared/crc32.hpp"

namespace velbra::machinetest {

namespace fs = std::filesystem;

class FakeRuntime final : public testsupport::UnusedRuntime {
 public:
  std::optional<shared::CoreError> bootFailure;  // thrown by the next boots when set

  std::vector<contracts::runtime::MachineBoot> boots() const {
    std::lock_guard guard(lock_);
    return boots_;
  }

  contracts::runtime::RuntimeState bootMachine(contracts::runtime::MachineBoot boot) override {
    if (bootFailure) throw *bootFailure;
    contracts::runtime::RuntimeState state;
    state.power = boot.powerOn ? "on" : "off";
    state.mode = boot.powerOn && boot.resume ? "running" : "paused";
    std::lock_guard guard(lock_);
    boots_.push_back(std::move(boot));
    return state;
  }

 private:
  mutable std::mutex lock_;
  std::vector<contracts::runtime::MachineBoot> boots_;
};

// A folder of its own per test, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() / ("velbra-machines-" + std::to_string(::getpid()) + "-" +
                                         info->test_suite_name() + "-" + info->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::vector<std::uint8_t> patterned(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = 0x9E3779B9u * (seed + 1u);
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return bytes;
}

// Rewrites the four bytes at `at` so that the CRC-32 of the first `span` bytes becomes
// `target`. CRC-32 is affine over GF(2), so the 32 bit flips of those bytes span every
// difference; a small elimination picks the flips that reach the target.
inline void forgeCrc(std::vector<std::uint8_t>& image, std::size_t span, std::size_t at,
                     std::uint32_t target) {
  const auto crcOf = [&] { return shared::crc32(std::span<const std::uint8_t>(image.data(), span)); };
  for (std::size_t k = 0; k < 4; ++k) image[at + k] = 0;
  const std::uint32_t base = crcOf();
  std::array<std::uint32_t, 32> effect{};
  for (int bit = 0; bit < 32; ++bit) {
    image[at + bit / 8] = static_cast<std::uint8_t>(1u << (bit % 8));
    effect[bit] = crcOf() ^ base;
    image[at + bit / 8] = 0;
  }
  // Rows: the effect of each bit, carrying which bits make it up.
  std::array<std::uint32_t, 32> rows = effect;
  std::array<std::uint32_t, 32> made{};
  for (int bit = 0; bit < 32; ++bit) made[bit] = 1u << bit;
  for (int column = 31, rank = 0; column >= 0; --column, ++rank) {
    int pivot = -1;
    for (int r = rank; r < 32 && pivot < 0; ++r) {
      if (rows[r] >> column & 1u) pivot = r;
    }
    ASSERT_GE(pivot, 0) << "the four bytes do not reach every CRC";
    std::swap(rows[pivot], rows[rank]);
    std::swap(made[pivot], made[rank]);
    for (int r = 0; r < 32; ++r) {
      if (r != rank && (rows[r] >> column & 1u)) {
        rows[r] ^= rows[rank];
        made[r] ^= made[rank];
      }
    }
  }
  // Every row is now one bit of the difference, made by the flips in `made`.
  const std::uint32_t want = target ^ base;
  std::uint32_t chosen = 0;
  for (int r = 0; r < 32; ++r) {
    if (want & rows[r]) chosen ^= made[r];
  }
  for (int bit = 0; bit < 32; ++bit) {
    if (chosen >> bit & 1u) image[at + bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
  }
  ASSERT_EQ(crcOf(), target);
}

// A synthetic image of `size` bytes whose first `span` bytes (all by default) have `crc`.
inline std::vector<std::uint8_t> forgedImage(std::size_t size, std::uint32_t crc,
                                             std::uint8_t seed = 1, std::size_t span = 0) {
  if (span == 0) span = size;
  std::vector<std::uint8_t> image = patterned(size, seed);
  forgeCrc(image, span, span - 4, crc);
  return image;
}

inline void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file of `size` bytes that takes no room on disk.
inline void writeSparse(const fs::path& path, std::uintmax_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).close();
  fs::resize_file(path, size);
}

}  // namespace velbra::machinetest
