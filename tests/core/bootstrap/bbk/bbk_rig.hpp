#pragma once
// BBK machines on the self-written test BIOS (roms/bbk.s, assembled at build time).

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bootstrap/bbk/bbg_machine.hpp"

namespace velbra::bootstrap::bbktest {

inline std::vector<std::uint8_t> readRom(const std::string& name) {
  std::ifstream in(std::string(VELBRA_TEST_ROM_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> biosFor(const BbgVariant& variant) {
  return readRom(variant.biosSize == kBbg1.biosSize ? "bbk128k.bin" : "bbk2m.bin");
}

inline std::unique_ptr<BbgMachine> makeBbk(const BbgVariant& variant = kBbg1) {
  return std::make_unique<BbgMachine>(variant, biosFor(variant), nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace velbra::bootstrap::bbktest
