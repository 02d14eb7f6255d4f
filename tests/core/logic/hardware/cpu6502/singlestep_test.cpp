// Per-opcode single-step vectors: from a given state one instruction must leave the given
// registers and memory, with exactly the given bus cycles. Every file of the folder is read,
// so the same test runs on any subset of the same layout.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "json_file.hpp"
#include "logic/hardware/cpu6502/cpu6502.hpp"
#include "shared/hex.hpp"
#include "testdata.hpp"

namespace velbra::logic::hardware {
namespace {

using nlohmann::json;

enum class Variant { kNmos, kCmos };

// What of an opcode's vectors is not compared.
enum class Relax {
  kNothing,
  kSkip,            // the opcode's behaviour differs from the vectors throughout
  kUnstableValue,   // A, X and the flags depend on an analogue effect the vectors model otherwise
  kCycles,          // registers and memory are compared, the bus cycles are not
  kCycleAddresses,  // every cycle compared except the named dummy reads (their direction is)
  kPageCross,       // cases whose index carries into the high byte are skipped, all others compared
};

// When a dummy read is there at all.
enum class When { kAlways, kIndexCarries, kDecimal };

// A dummy-read cycle counted from 0, or from the end when negative (-1 the last cycle).
struct DummyRead {
  int cycle;
  When when;
};

struct Difference {
  Variant variant;
  std::vector<int> opcodes;
  Relax relax;
  const char* reason;
  // kCycleAddresses: the dummy reads whose address and value are not compared.
  std::vector<DummyRead> dummyReads = {};
};

// Every deliberate difference between the core and the vectors. Nothing else is relaxed.
const std::vector<Difference>& differences() {
  static const std::vector<Difference> table = {
      {Variant::kNmos,
       {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2},
       Relax::kSkip,
       "JAM: the core halts right after the opcode fetch and idles until reset; the vectors "
       "keep fetching"},
      {Variant::kNmos,
       {0x0C},
       Relax::kCycles,
       "NOP abs: the vectors list 3 bus cycles, the chip reads the operand address in a 4th"},
      {Variant::kNmos,
       {0x1C, 0x3C, 0x5C, 0x7C, 0xDC, 0xFC},
       Relax::kCycles,
       "NOP abs,X: the vectors omit the page-crossing dummy read every other indexed read makes"},
      {Variant::kNmos,
       {0x8B, 0xAB},
       Relax::kUnstableValue,
       "ANE #, LAX #: the result depends on an unstable constant; the core uses none"},
      {Variant::kNmos,
       {0x93, 0x9B, 0x9C, 0x9E, 0x9F},
       Relax::kPageCross,
       "SHA, TAS, SHY, SHX: when the index carries, the vectors store at the carried address "
       "a value that follows no fixed rule of the register and the base's high byte; the core "
       "replaces the high byte with the value as the chip does"},
      {Variant::kCmos,
       {0x07, 0x17, 0x27, 0x37, 0x47, 0x57, 0x67, 0x77, 0x87, 0x97, 0xA7,
        0xB7, 0xC7, 0xD7, 0xE7, 0xF7, 0x0F, 0x1F, 0x2F, 0x3F, 0x4F, 0x5F,
        0x6F, 0x7F, 0x8F, 0x9F, 0xAF, 0xBF, 0xCF, 0xDF, 0xEF, 0xFF},
       Relax::kSkip,
       "RMB, SMB, BBR, BBS: the core's 65C02 has no bit-manipulation instructions; these are "
       "one-cycle NOPs"},
      {Variant::kCmos,
       {0x5C},
       Relax::kCycles,
       "NOP/8 ($5C): the core spends eight cycles, the vectors four"},
      {Variant::kCmos,
       {0x19, 0x1D, 0x1E, 0x39, 0x3C, 0x3D, 0x3E, 0x59, 0x5D, 0x5E, 0x7E, 0xB9, 0xBC, 0xBD, 0xBE,
        0xD9, 0xDD},
       Relax::kCycleAddresses,
       "abs,X and abs,Y: on a carry the vectors' chip re-reads the last operand byte where the "
       "core reads the un-carried address",
       {{3, When::kIndexCarries}}},
      {Variant::kCmos,
       {0x99, 0x9D, 0x9E, 0xDE, 0xFE},
       Relax::kCycleAddresses,
       "abs,X and abs,Y stores (STZ too) and INC/DEC: the dummy read is the operand byte there, "
       "the "
       "un-carried address here",
       {{3, When::kAlways}}},
      {Variant::kCmos,
       {0x11, 0x31, 0x51, 0xB1, 0xD1},
       Relax::kCycleAddresses,
       "(zp),Y: on a carry the vectors re-read the pointer's high byte where the core reads the "
       "un-carried address",
       {{4, When::kIndexCarries}}},
      {Variant::kCmos,
       {0x91},
       Relax::kCycleAddresses,
       "STA (zp),Y: the dummy read is the pointer's high byte there, the un-carried address here",
       {{4, When::kAlways}}},
      {Variant::kCmos,
       {0x6C, 0x7C},
       Relax::kCycleAddresses,
       "JMP (abs) and JMP (abs,X): the vectors read the pointer before the dummy cycle, the core "
       "after it",
       {{3, When::kAlways}, {4, When::kAlways}}},
      {Variant::kCmos,
       {0xDC, 0xFC},
       Relax::kCycleAddresses,
       "NOP abs: the core reads the operand address like every read instruction; the vectors "
       "re-read the last operand byte",
       {{3, When::kAlways}}},
      {Variant::kCmos,
       {0x61, 0x65, 0x69, 0x6D, 0x72, 0x75, 0xE1, 0xE5, 0xE9, 0xED, 0xF2, 0xF5},
       Relax::kCycleAddresses,
       "decimal ADC/SBC: the extra cycle reads the last operand byte in the core and another "
       "address in the vectors",
       {{-1, When::kDecimal}}},
      {Variant::kCmos,
       {0x79, 0x7D, 0xF9, 0xFD},
       Relax::kCycleAddresses,
       "ADC/SBC abs,X and abs,Y: the carry's dummy read and the decimal cycle as above",
       {{3, When::kIndexCarries}, {-1, When::kDecimal}}},
      {Variant::kCmos,
       {0x71, 0xF1},
       Relax::kCycleAddresses,
       "ADC/SBC (zp),Y: the carry's dummy read and the decimal cycle as above",
       {{4, When::kIndexCarries}, {-1, When::kDecimal}}},
  };
  return table;
}

std::optional<Difference> differenceFor(Variant variant, int opcode) {
  for (const Difference& d : differences()) {
    if (d.variant != variant) continue;
    for (int op : d.opcodes) {
      if (op == opcode) return d;
    }
  }
  return std::nullopt;
}

std::string describe(const BusAccess& access) {
  std::ostringstream out;
  out << (access.write ? "W " : "R ") << shared::hexAddress(access.address) << "="
      << static_cast<int>(access.value);
  return out.str();
}

class SingleStepRunner {
 public:
  explicit SingleStepRunner(Variant variant)
      : variant_(variant), cpu_(bus_, clock_, 12, irq_, nmi_, rdy_) {
    cpu_.setDecimalMode(true);
    cpu_.setCmos(variant == Variant::kCmos);
    bus_.setLogging(true);
  }

  // Returns an empty string when the case passes, else where and how it differs. `dummy`
  // names this case's read cycles not compared under kCycleAddresses (see dummyCycles).
  std::string runCase(const json& test, Relax relax, const std::vector<int>& dummy = {}) {
    const json& initial = test["initial"];
    for (const auto& cell : initial["ram"])
      bus_.poke(cell[0].get<std::uint16_t>(), cell[1].get<std::uint8_t>());
    CpuRegisters regs;
    regs.pc = initial["pc"].get<std::uint16_t>();
    regs.sp = initial["s"].get<std::uint8_t>();
    regs.a = initial["a"].get<std::uint8_t>();
    regs.x = initial["x"].get<std::uint8_t>();
    regs.y = initial["y"].get<std::uint8_t>();
    regs.p = initial["p"].get<std::uint8_t>();
    cpu_.setRegisters(regs);
    cpu_.setHalted(false);
    bus_.clearLog();
    cpu_.run(1);

    std::ostringstream err;
    const json& fin = test["final"];
    const CpuRegisters got = cpu_.registers();
    auto check = [&](const char* name, int expected, int actual) {
      if (expected != actual)
        err << " " << name << " expected " << expected << " got " << actual << ";";
    };
    check("pc", fin["pc"].get<int>(), got.pc);
    check("s", fin["s"].get<int>(), got.sp);
    check("y", fin["y"].get<int>(), got.y);
    if (relax != Relax::kUnstableValue) {
      check("x", fin["x"].get<int>(), got.x);
      check("a", fin["a"].get<int>(), got.a);
      check("p", fin["p"].get<int>() | 0x30, got.p | 0x30);
    }
    for (const auto& cell : fin["ram"]) {
      const auto address = cell[0].get<std::uint16_t>();
      const int expected = cell[1].get<int>();
      const int actual = bus_.peek(address);
      if (expected != actual) {
        err << " ram " << shared::hexAddress(address) << " expected " << expected << " got "
            << actual << ";";
      }
    }
    const json& cycles = test["cycles"];
    const auto& log = bus_.log();
    if (relax == Relax::kCycles) {
      // not compared
    } else if (cycles.size() != log.size()) {
      err << " cycles expected " << cycles.size() << " got " << log.size() << ";";
    }
    const auto isDummy = [&](std::size_t i) {
      if (relax != Relax::kCycleAddresses) return false;
      for (int d : dummy) {
        const auto at =
            d >= 0 ? static_cast<std::size_t>(d) : cycles.size() - static_cast<std::size_t>(-d);
        if (at == i) return true;
      }
      return false;
    };
    for (std::size_t i = 0; relax != Relax::kCycles && i < cycles.size() && i < log.size(); ++i) {
      const BusAccess expected{cycles[i][0].get<std::uint16_t>(), cycles[i][1].get<std::uint8_t>(),
                               cycles[i][2].get<std::string>() == "write"};
      const bool same = !expected.write && isDummy(i) ? !log[i].write : expected == log[i];
      if (!same) {
        err << " cycle " << i << " expected " << describe(expected) << " got " << describe(log[i])
            << ";";
        break;
      }
    }
    // Leave memory clean for the next case.
    for (const auto& cell : initial["ram"]) bus_.poke(cell[0].get<std::uint16_t>(), 0);
    for (const BusAccess& access : log) bus_.poke(access.address, 0);
    return err.str();
  }

 private:
  Variant variant_;
  FlatRamBus bus_;
  MasterScheduler clock_;
  IrqWire irq_, nmi_;
  RdyWire rdy_;
  FlatCpu6502 cpu_;
};

// Whether the indexed address of a case carries into the high byte (abs,X, abs,Y, (zp),Y).
bool indexCarries(const json& test, Variant variant, int opcode) {
  using cpu6502::AddressingMode;
  const AddressingMode mode =
      (variant == Variant::kCmos ? cpu6502::kCmosTable : cpu6502::kNmosTable)[opcode].mode;
  const json& initial = test["initial"];
  std::map<int, int> ram;
  for (const auto& cell : initial["ram"]) ram[cell[0].get<int>()] = cell[1].get<int>();
  const int pc = initial["pc"].get<int>();
  int base;
  int index = initial["y"].get<int>();
  if (mode == AddressingMode::kIndirectIndexed) {
    const int pointer = ram[(pc + 1) & 0xFFFF];
    base = ram[pointer] | ram[(pointer + 1) & 0xFF] << 8;
  } else {
    base = ram[(pc + 1) & 0xFFFF] | ram[(pc + 2) & 0xFFFF] << 8;
    if (mode == AddressingMode::kAbsoluteX) index = initial["x"].get<int>();
  }
  return ((base + index) & 0xFF00) != (base & 0xFF00);
}

// The dummy-read cycles of one case that are not compared.
std::vector<int> dummyCycles(const json& test, Variant variant, int opcode,
                             const std::vector<DummyRead>& reads) {
  std::vector<int> cycles;
  for (const DummyRead& d : reads) {
    bool present = true;
    if (d.when == When::kIndexCarries) present = indexCarries(test, variant, opcode);
    if (d.when == When::kDecimal) present = (test["initial"]["p"].get<int>() & 0x08) != 0;
    if (present) cycles.push_back(d.cycle);
  }
  return cycles;
}

std::filesystem::path folderFor(Variant variant) {
  const char* env =
      std::getenv(variant == Variant::kNmos ? "VELBRA_SINGLESTEP_6502" : "VELBRA_SINGLESTEP_65C02");
  if (env != nullptr && *env != '\0') return env;
  return testsupport::testdataPath(variant == Variant::kNmos ? "singlestep/6502"
                                                             : "singlestep/65c02");
}

void runFolder(Variant variant) {
  const std::filesystem::path folder = folderFor(variant);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json")
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no vector files in " << folder;
  SingleStepRunner runner(variant);
  int total = 0;
  int skipped = 0;
  int loosened = 0;
  for (const auto& path : files) {
    const int opcode = std::stoi(path.stem().string(), nullptr, 16);
    const std::optional<Difference> difference = differenceFor(variant, opcode);
    const Relax relax = difference ? difference->relax : Relax::kNothing;
    const json tests = testsupport::readJsonFile(path);
    int failed = 0;
    int strictFailed = 0;
    std::string first;
    const std::vector<DummyRead> noDummies;
    const std::vector<DummyRead>& dummyReads = difference ? difference->dummyReads : noDummies;
    for (const json& test : tests) {
      if (relax != Relax::kNothing && !runner.runCase(test, Relax::kNothing).empty()) {
        ++strictFailed;
      }
      Relax applied = relax;
      if (relax == Relax::kPageCross) {
        applied = indexCarries(test, variant, opcode) ? Relax::kSkip : Relax::kNothing;
      }
      if (applied == Relax::kSkip) {
        ++skipped;
        continue;
      }
      const std::vector<int> dummies = dummyCycles(test, variant, opcode, dummyReads);
      // A case counts as loosened only when something of it is left uncompared.
      if (applied != Relax::kNothing && (applied != Relax::kCycleAddresses || !dummies.empty())) {
        ++loosened;
      }
      const std::string problem = runner.runCase(test, applied, dummies);
      ++total;
      if (!problem.empty() && failed++ == 0) {
        first = test["name"].get<std::string>() + ":" + problem;
      }
    }
    EXPECT_EQ(failed, 0) << path.filename().string() << ": " << failed << " of " << tests.size()
                         << " cases differ; first \"" << first << "\"";
    // A table entry that no vector needs any more would hide a future fault.
    if (relax != Relax::kNothing && !tests.empty()) {
      EXPECT_GT(strictFailed, 0) << path.filename().string()
                                 << ": listed as a deliberate difference, yet every case matches";
    }
  }
  EXPECT_GT(total, 0);
  std::printf("%s single-step: %d cases run (%d of them loosened), %d skipped\n",
              variant == Variant::kNmos ? "6502" : "65C02", total, loosened, skipped);
}

TEST(SingleStep, Nmos6502) {
  const std::filesystem::path folder = folderFor(Variant::kNmos);
  VELBRA_REQUIRE_DATA(folder);
  runFolder(Variant::kNmos);
}

TEST(SingleStep, Cmos65C02) {
  const std::filesystem::path folder = folderFor(Variant::kCmos);
  VELBRA_REQUIRE_DATA(folder);
  runFolder(Variant::kCmos);
}

}  // namespace
}  // namespace velbra::logic::hardware
