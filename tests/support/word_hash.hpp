#pragma once
// FNV-1a over 32-bit words, each word's four bytes lowest first: the golden tables' frame and
// sound hashes. Built optimised (the test programs' own sources build at -O0, where hashing
// every pixel of every frame took a fifth of the golden runs' time under the sanitizers).

#include <cstdint>
#include <span>

namespace velbra::testsupport {

inline constexpr std::uint64_t kWordHashStart = 0xcbf29ce484222325ULL;

std::uint64_t hashWords(std::uint64_t hash, std::span<const std::uint32_t> words);
// Each sample's bit pattern as a word.
std::uint64_t hashWords(std::uint64_t hash, std::span<const float> samples);

}  // namespace velbra::testsupport
