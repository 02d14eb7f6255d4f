#include "word_hash.hpp"

#include <bit>

namespace velbra::testsupport {
namespace {

std::uint64_t hashWord(std::uint64_t hash, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) {
    hash ^= (word >> (8 * i)) & 0xFF;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

std::uint64_t hashWords(std::uint64_t hash, std::span<const std::uint32_t> words) {
  for (std::uint32_t word : words) hash = hashWord(hash, word);
  return hash;
}

std::uint64_t hashWords(std::uint64_t hash, std::span<const float> samples) {
  for (float sample : samples) hash = hashWord(hash, std::bit_cast<std::uint32_t>(sample));
  return hash;
}

}  // namespace velbra::testsupport
