// Single-step vectors: one instruction from a given state, then registers (WZ included),
// memory, T-state count and the order of memory accesses must match the recorded final state.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "json_file.hpp"
#include "logic/hardware/cpuz80/cpu_z80.hpp"
#include "testdata.hpp"
#include "z80_test_bus.hpp"

namespace velbra::logic::hardware {
namespace {

using contracts::hardware::Z80Registers;
using nlohmann::json;
using testsupport::FlatZ80Bus;

struct State {
  Z80Registers regs;  // tstates unused
  std::uint16_t wz = 0;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> ram;
};

State parseState(const json& j) {
  State s;
  Z80Registers& r = s.regs;
  auto u8 = [&](const char* key) { return static_cast<std::uint8_t>(j.at(key).get<int>()); };
  auto u16 = [&](const char* key) { return static_cast<std::uint16_t>(j.at(key).get<int>()); };
  r.pc = u16("pc");
  r.sp = u16("sp");
  r.a = u8("a"), r.f = u8("f"), r.b = u8("b"), r.c = u8("c");
  r.d = u8("d"), r.e = u8("e"), r.h = u8("h"), r.l = u8("l");
  const std::uint16_t af2 = u16("af_"), bc2 = u16("bc_"), de2 = u16("de_"), hl2 = u16("hl_");
  r.a2 = static_cast<std::uint8_t>(af2 >> 8), r.f2 = static_cast<std::uint8_t>(af2);
  r.b2 = static_cast<std::uint8_t>(bc2 >> 8), r.c2 = static_cast<std::uint8_t>(bc2);
  r.d2 = static_cast<std::uint8_t>(de2 >> 8), r.e2 = static_cast<std::uint8_t>(de2);
  r.h2 = static_cast<std::uint8_t>(hl2 >> 8), r.l2 = static_cast<std::uint8_t>(hl2);
  r.ix = u16("ix");
  r.iy = u16("iy");
  r.i = u8("i"), r.r = u8("r");
  r.iff1 = j.at("iff1").get<int>() != 0;
  r.iff2 = j.at("iff2").get<int>() != 0;
  r.im = u8("im");
  s.wz = u16("wz");
  for (const json& cell : j.at("ram")) {
    s.ram.emplace_back(static_cast<std::uint16_t>(cell.at(0).get<int>()),
                       static_cast<std::uint8_t>(cell.at(1).get<int>()));
  }
  return s;
}

struct Case {
  const json& data;
  State initial;
  State expected;
};

// Where this core deliberately differs from the recorded chip, the expected final state is
// rewritten to what this core is meant to do; everything else is still compared exactly.
struct Difference {
  std::vector<std::string> files;  // vector file names without ".json"
  const char* reason;
  void (*adjust)(Case& c);
};

std::uint8_t initialByte(const Case& c, std::uint16_t address) {
  for (const auto& [a, v] : c.initial.ram) {
    if (a == address) return v;
  }
  return 0;
}

// Offset of the opcode after an index prefix, if any.
std::uint16_t prefixLength(const Case& c) {
  const std::uint8_t first = initialByte(c, c.initial.regs.pc);
  return first == 0xDD || first == 0xFD ? 1 : 0;
}

void setRegisterByCode(Z80Registers& r, unsigned code, std::uint8_t v) {
  std::uint8_t* const regs[8] = {&r.b, &r.c, &r.d, &r.e, &r.h, &r.l, nullptr, &r.a};
  if (regs[code] != nullptr) *regs[code] = v;
}

std::uint8_t blockIoFlags(std::uint8_t b) {
  return static_cast<std::uint8_t>((b & 0xAA) | 0x02 | (b == 0 ? 0x40 : 0));
}

bool repeated(const Case& c) {
  return c.expected.regs.pc == c.initial.regs.pc;
}

const std::vector<Difference>& differences() {
  static const std::vector<Difference> table = {
      {{"01", "11", "21", "31", "dd 01", "dd 11", "dd 21", "dd 31", "fd 01", "fd 11", "fd 21",
        "fd 31"},
       "LD rr,nn leaves nn in WZ here, like every instruction with a 16-bit immediate",
       [](Case& c) {
         const auto at = static_cast<std::uint16_t>(c.initial.regs.pc + 1 + prefixLength(c));
         c.expected.wz = static_cast<std::uint16_t>(
             initialByte(c, at) | initialByte(c, static_cast<std::uint16_t>(at + 1)) << 8);
       }},
      {{"02", "12", "32", "dd 02", "dd 12", "dd 32", "fd 02", "fd 12", "fd 32"},
       "LD (BC),A, LD (DE),A and LD (nn),A put A + 1 into the high byte of WZ",
       [](Case& c) {
         c.expected.wz = static_cast<std::uint16_t>(((c.initial.regs.a + 1) & 0xFF) << 8 |
                                                    (c.expected.wz & 0xFF));
       }},
      {{"37", "3f", "dd 37", "dd 3f", "fd 37", "fd 3f"},
       "no Q latch: SCF and CCF always take X and Y from F OR A",
       [](Case& c) {
         const Z80Registers& i = c.initial.regs;
         c.expected.regs.f =
             static_cast<std::uint8_t>((c.expected.regs.f & ~0x28) | ((i.f | i.a) & 0x28));
       }},
      {{"76", "dd 76", "fd 76"},
       "HALT leaves PC on its own opcode",
       [](Case& c) { --c.expected.regs.pc; }},
      {{"d3", "dd d3", "fd d3"},
       "OUT (n),A leaves A * 256 + n in WZ",
       [](Case& c) {
         c.expected.wz =
             static_cast<std::uint16_t>((c.expected.wz & 0xFF00) | ((c.expected.wz - 1) & 0xFF));
       }},
      {{"db", "dd db", "fd db"},
       "no I/O space: IN A,(n) loads 0 and leaves (n + 1) AND $FF in WZ",
       [](Case& c) {
         c.expected.regs.a = 0;
         c.expected.wz &= 0xFF;
       }},
      {{"ed 40", "ed 48", "ed 50", "ed 58", "ed 60", "ed 68", "ed 70", "ed 78"},
       "no I/O space: IN r,(C) loads 0 and sets the flags of 0, carry kept",
       [](Case& c) {
         const std::uint8_t op = initialByte(c, static_cast<std::uint16_t>(c.initial.regs.pc + 1));
         setRegisterByCode(c.expected.regs, (op >> 3) & 7, 0);
         c.expected.regs.f = static_cast<std::uint8_t>((c.initial.regs.f & 0x01) | 0x44);
       }},
      {{"ed 55", "ed 5d", "ed 65", "ed 6d", "ed 75", "ed 7d"},
       "only ED 45 and ED 4D copy IFF2 into IFF1; the other RETN mirrors do not",
       [](Case& c) { c.expected.regs.iff1 = c.initial.regs.iff1; }},
      {{"ed a0", "ed a8", "ed b0", "ed b8"},
       "LDI and LDD leave the new BC +/- 1 in WZ; a repeating LDIR/LDDR takes X and Y from "
       "value + A like LDI, not from PC",
       [](Case& c) {
         const Z80Registers& i = c.initial.regs;
         const bool down = (initialByte(c, static_cast<std::uint16_t>(i.pc + 1)) & 0x08) != 0;
         const auto bc = static_cast<std::uint16_t>(c.expected.regs.b << 8 | c.expected.regs.c);
         if (!repeated(c)) c.expected.wz = static_cast<std::uint16_t>(down ? bc - 1 : bc + 1);
         const auto n = static_cast<std::uint8_t>(
             initialByte(c, static_cast<std::uint16_t>(i.h << 8 | i.l)) + i.a);
         c.expected.regs.f = static_cast<std::uint8_t>((c.expected.regs.f & ~0x28) | (n & 0x08) |
                                                       ((n << 4) & 0x20));
       }},
      {{"ed b1", "ed b9"},
       "a repeating CPIR/CPDR takes X and Y from A - value - H like CPI, not from PC",
       [](Case& c) {
         const Z80Registers& i = c.initial.regs;
         const std::uint8_t v = initialByte(c, static_cast<std::uint16_t>(i.h << 8 | i.l));
         const unsigned h = (c.expected.regs.f & 0x10) ? 1 : 0;
         const auto n = static_cast<std::uint8_t>(i.a - v - h);
         c.expected.regs.f = static_cast<std::uint8_t>((c.expected.regs.f & ~0x28) | (n & 0x08) |
                                                       ((n << 4) & 0x20));
       }},
      {{"ed a2", "ed aa", "ed b2", "ed ba"},
       "no I/O space: INI and its kin store 0; F = (new B AND $AA) OR N, plus Z when B is 0",
       [](Case& c) {
         const auto hl = static_cast<std::uint16_t>(c.initial.regs.h << 8 | c.initial.regs.l);
         for (auto& [address, value] : c.expected.ram) {
           if (address == hl) value = 0;
         }
         c.expected.regs.f = blockIoFlags(c.expected.regs.b);
       }},
      {{"ed a3", "ed ab", "ed b3", "ed bb"},
       "OUTI and its kin set F = (new B AND $AA) OR N, plus Z when B is 0, as the machine "
       "fixes it; the vectors' chip follows the documented formula instead (S, Z, X, Y of the "
       "new B, N from bit 7 of the byte written, H and C from byte + new L > 255, P/V the "
       "parity of ((byte + L) AND 7) XOR B, and on a repeat X and Y from PC's high byte)",
       [](Case& c) { c.expected.regs.f = blockIoFlags(c.expected.regs.b); }},
  };
  return table;
}

struct Access {
  bool write;
  std::uint16_t address;
};

std::vector<Access> recordedAccesses(const json& cycles) {
  std::vector<Access> out;
  for (const json& c : cycles) {
    const std::string pins = c.at(2).get<std::string>();
    if (pins.size() < 3 || pins[2] != 'm') continue;
    if (pins[0] == 'r' || pins[1] == 'w') {
      out.push_back({pins[1] == 'w', static_cast<std::uint16_t>(c.at(0).get<int>())});
    }
  }
  return out;
}

std::string hex(unsigned v, int width) {
  std::ostringstream s;
  s << '$' << std::hex << std::uppercase;
  s.width(width);
  s.fill('0');
  s << v;
  return s.str();
}

// Compares one case; returns an empty string when it passes.
std::string runCase(const std::string& file, Case& c, FlatZ80Bus& bus) {
  for (const auto& [address, value] : c.initial.ram) bus.memory[address] = value;
  CpuZ80 cpu(bus);
  cpu.setRegisters(c.initial.regs);
  cpu.setWz(c.initial.wz);
  bus.log.clear();
  bus.recording = true;
  const std::uint32_t spent = cpu.run(1);

  std::ostringstream err;
  const Z80Registers got = cpu.registers();
  const Z80Registers& want = c.expected.regs;
  auto check = [&](const char* name, unsigned g, unsigned w, int width) {
    if (g != w) err << " " << name << " expected " << hex(w, width) << " got " << hex(g, width);
  };
  check("pc", got.pc, want.pc, 4);
  check("sp", got.sp, want.sp, 4);
  check("a", got.a, want.a, 2);
  check("f", got.f, want.f, 2);
  check("b", got.b, want.b, 2);
  check("c", got.c, want.c, 2);
  check("d", got.d, want.d, 2);
  check("e", got.e, want.e, 2);
  check("h", got.h, want.h, 2);
  check("l", got.l, want.l, 2);
  check("a'", got.a2, want.a2, 2);
  check("f'", got.f2, want.f2, 2);
  check("b'", got.b2, want.b2, 2);
  check("c'", got.c2, want.c2, 2);
  check("d'", got.d2, want.d2, 2);
  check("e'", got.e2, want.e2, 2);
  check("h'", got.h2, want.h2, 2);
  check("l'", got.l2, want.l2, 2);
  check("ix", got.ix, want.ix, 4);
  check("iy", got.iy, want.iy, 4);
  check("i", got.i, want.i, 2);
  check("r", got.r, want.r, 2);
  check("iff1", got.iff1, want.iff1, 1);
  check("iff2", got.iff2, want.iff2, 1);
  check("im", got.im, want.im, 1);
  check("wz", cpu.wz(), c.expected.wz, 4);

  std::vector<bool> listed(0x10000, false);
  for (const auto& [address, value] : c.expected.ram) {
    listed[address] = true;
    if (bus.memory[address] != value) {
      err << " ram[" << hex(address, 4) << "] expected " << hex(value, 2) << " got "
          << hex(bus.memory[address], 2);
    }
  }
  for (const FlatZ80Bus::Cycle& cycle : bus.log) {
    if (cycle.kind == FlatZ80Bus::Kind::Write && !listed[cycle.address]) {
      err << " unexpected write to " << hex(cycle.address, 4);
    }
  }

  const std::size_t wantTStates = c.data.at("cycles").size();
  if (spent != wantTStates) err << " T-states expected " << wantTStates << " got " << spent;

  const std::vector<Access> want_accesses = recordedAccesses(c.data.at("cycles"));
  std::vector<Access> got_accesses;
  for (const FlatZ80Bus::Cycle& cycle : bus.log) {
    if (cycle.kind != FlatZ80Bus::Kind::Idle) {
      got_accesses.push_back({cycle.kind == FlatZ80Bus::Kind::Write, cycle.address});
    }
  }
  const bool sameAccesses = want_accesses.size() == got_accesses.size() &&
                            std::equal(want_accesses.begin(), want_accesses.end(),
                                       got_accesses.begin(), [](const Access& a, const Access& b) {
                                         return a.write == b.write && a.address == b.address;
                                       });
  if (!sameAccesses) {
    err << " accesses expected";
    for (const Access& a : want_accesses) err << ' ' << (a.write ? 'w' : 'r') << hex(a.address, 4);
    err << " got";
    for (const Access& a : got_accesses) err << ' ' << (a.write ? 'w' : 'r') << hex(a.address, 4);
  }

  for (const auto& [address, value] : c.initial.ram) bus.memory[address] = 0;
  for (const auto& [address, value] : c.expected.ram) bus.memory[address] = 0;
  for (const FlatZ80Bus::Cycle& cycle : bus.log) bus.memory[cycle.address] = 0;

  const std::string text = err.str();
  if (text.empty()) return text;
  return file + " " + c.data.at("name").get<std::string>() + ":" + text;
}

std::filesystem::path vectorFolder() {
  if (const char* dir = std::getenv("VELBRA_Z80_VECTORS")) return dir;
  return testsupport::testdataPath("singlestep/z80");
}

std::vector<std::filesystem::path> vectorFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

constexpr int kShards = 8;

class Z80Vectors : public ::testing::TestWithParam<int> {};

TEST_P(Z80Vectors, MatchRecordedFinalState) {
  const std::filesystem::path folder = vectorFolder();
  VELBRA_REQUIRE_DATA(folder);
  const std::vector<std::filesystem::path> files = vectorFiles(folder);
  ASSERT_FALSE(files.empty()) << "no .json vectors in " << folder;

  FlatZ80Bus bus;
  int casesRun = 0;
  int casesAdjusted = 0;
  int failures = 0;
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < files.size(); i += kShards) {
    const std::string stem = files[i].stem().string();
    json doc;
    try {
      doc = testsupport::readJsonFile(files[i]);
    } catch (const std::exception& e) {
      FAIL() << files[i] << ": " << e.what();
    }
    std::vector<const Difference*> applying;
    for (const Difference& d : differences()) {
      if (std::find(d.files.begin(), d.files.end(), stem) != d.files.end()) applying.push_back(&d);
    }
    int fileFailures = 0;
    for (const json& item : doc) {
      Case c{item, parseState(item.at("initial")), parseState(item.at("final"))};
      for (const Difference* d : applying) d->adjust(c);
      if (!applying.empty()) ++casesAdjusted;
      const std::string message = runCase(stem, c, bus);
      ++casesRun;
      if (!message.empty()) {
        ++failures;
        if (++fileFailures <= 2) ADD_FAILURE() << message;
      }
    }
  }
  EXPECT_EQ(failures, 0) << "of " << casesRun << " cases";
  // Every adjusted case is still run and compared; the count shows how much the table covers.
  std::printf("z80 vectors shard %d: %d cases, %d with an adjusted expectation, 0 skipped\n",
              GetParam(), casesRun, casesAdjusted);
}

INSTANTIATE_TEST_SUITE_P(Shards, Z80Vectors, ::testing::Range(0, kShards));

// The OUTI family's flags are fixed by the machine (see the table), but the recorded chip's
// must be the documented formula, which needs no port: S, Z, X and Y of the new B; N bit 7 of
// the byte written; H and C set when that byte + the new L exceeds 255; P/V the parity of
// ((byte + L) AND 7) XOR B. A repeat also takes X and Y from PC's high byte and changes H and
// P/V further, so there only S, Z, N and C are checked.
TEST(Z80OutiVectors, RecordedFlagsFollowTheDocumentedFormula) {
  const std::filesystem::path folder = vectorFolder();
  VELBRA_REQUIRE_DATA(folder);
  int cases = 0;
  for (const char* stem : {"ed a3", "ed ab", "ed b3", "ed bb"}) {
    const json doc = testsupport::readJsonFile(folder / (std::string(stem) + ".json"));
    int failures = 0;
    for (const json& item : doc) {
      const Case c{item, parseState(item.at("initial")), parseState(item.at("final"))};
      const Z80Registers& i = c.initial.regs;
      const Z80Registers& f = c.expected.regs;
      const std::uint8_t value = initialByte(c, static_cast<std::uint16_t>(i.h << 8 | i.l));
      const unsigned k = value + f.l;
      const bool parity = std::popcount(static_cast<unsigned>((k & 7) ^ f.b)) % 2 == 0;
      std::uint8_t want = static_cast<std::uint8_t>((f.b & 0xA8) | (f.b == 0 ? 0x40 : 0) |
                                                    (value & 0x80 ? 0x02 : 0) |
                                                    (k > 255 ? 0x11 : 0) | (parity ? 0x04 : 0));
      std::uint8_t mask = 0xFF;
      if (repeated(c)) {
        mask = 0xC3;
        want = static_cast<std::uint8_t>((want & mask) | ((f.pc >> 8) & 0x28));
        mask |= 0x28;
      }
      if ((f.f & mask) != want && ++failures <= 2) {
        ADD_FAILURE() << stem << " " << item.at("name").get<std::string>() << ": F " << hex(f.f, 2)
                      << ", the formula gives " << hex(want, 2);
      }
      ++cases;
    }
    EXPECT_EQ(failures, 0) << stem;
  }
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace velbra::logic::hardware
