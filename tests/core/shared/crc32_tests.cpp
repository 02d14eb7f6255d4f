// The one CRC-32 of the core: the public check value, and the sliced loop against a bitwise
// reference at every length and alignment around its eight-byte steps.

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "shared/crc32.hpp"

namespace velbra {
namespace {

std::uint32_t bitwise(const std::uint8_t* data, std::size_t size) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    c ^= data[i];
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc32, PublicCheckValues) {
  EXPECT_EQ(shared::crc32(bytesOf("123456789")), 0xCBF43926u);
  EXPECT_EQ(shared::crc32({}), 0u);
  EXPECT_EQ(shared::crc32(bytesOf("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

TEST(Crc32, SlicedLoopAgreesWithBitwiseAtEveryLengthAndOffset) {
  std::vector<std::uint8_t> data(64);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t size = 0; offset + size <= data.size(); ++size) {
      ASSERT_EQ(shared::crc32({data.data() + offset, size}), bitwise(data.data() + offset, size))
          << "offset " << offset << " size " << size;
    }
  }
}

TEST(Crc32, PiecesGiveTheSameValueAsTheWhole) {
  const std::string_view text = "PRG bytes then CHR bytes, as crc32All is taken";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    shared::Crc32 crc;
    crc.update(bytesOf(text.substr(0, cut)));
    crc.update(bytesOf(text.substr(cut)));
    ASSERT_EQ(crc.value(), shared::crc32(bytesOf(text))) << cut;
  }
}

}  // namespace
}  // namespace velbra
