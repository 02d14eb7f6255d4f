// fc-test-rom FILE.nes [--frames N] [--dump ADDR:LEN]... [--frame-out FILE.ppm]
//             [--pad FRAME:MASK]... [--audio-out FILE.wav] [--plugins DIR] [--time-limit MS]
//             [--native-cartridge] [--no-idle-skip] [--alignment K]
//
// The cartridge comes the product's way: the product's header reader, the built-in plug-in the
// registry matches to it (from the build's plug-in folder, or DIR) under the product's script
// limits, the hardware its rule declares, battery saves in a temporary folder; a package that
// cannot be loaded is reported with its own error, and a script that stops fails the run.
// --time-limit: the script's time limit in place of the product's 50 ms (a sanitizer build on a
// loaded machine can need more to compile a package). --native-cartridge runs the test
// machine's own cartridges instead (mappers 0-4, 9, 10). --no-idle-skip: the CPU runs every
// iteration of a wait loop instead of passing over repeats (for speed measurements); counting
// delay loops still pass at once.
// --alignment: powers on in CPU/PPU clock alignment K (1-4, default 3; FcBoard::setClockAlignment).
// The build's own packages have their trial results remembered between runs, as the product
// remembers its built-in ones, in $XDG_CACHE_HOME (else ~/.cache) velbra/fc-test-rom-trials.json;
// the packages of --plugins DIR are tried on every run.
// --pad: from FRAME on, pad 1 holds the buttons of MASK (A=1 B=2 Select=4 Start=8 Up=16
// Down=32 Left=64 Right=128; 0 releases). --audio-out: the run's sound, 48 kHz 16-bit mono.
// Runs a test ROM, prints its result text (or "no result protocol") and the requested CPU
// bytes in hex, optionally writes the last frame, and exits 0 only when the status is 0.
// Bad options and every file error give one line on stderr and exit status 2.

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "fc_runner/builtin_choice.hpp"
#include "fc_runner/test_rom_runner.hpp"
#include "bootstrap/host/module_registry.hpp"
#include "platform/program_identity.hpp"
#include "shared/core_error.hpp"

namespace {

constexpr int kUsageError = 2;

struct Dump {
  std::uint16_t address;
  std::size_t length;
};

struct Options {
  std::string file;
  int frames = velbra::fctest::TestRomRunner::kDefaultFrames;
  std::vector<Dump> dumps;
  std::string frameOut;
  std::vector<velbra::fctest::PadChange> pads;
  std::string audioOut;
  std::string plugins = VELBRA_BUILTIN_PLUGINS_DIR;
  bool ownPlugins = false;  // --plugins given
  bool native = false;
  std::uint32_t alignment = 3;
  bool idleSkip = true;
  // The product's limit; a sanitizer build on a loaded machine may need more to compile.
  std::uint64_t timeLimit = velbra::contracts::mappers::ScriptLimits{}.timeMilliseconds;
};

constexpr const char* kUsage =
    "usage: fc-test-rom FILE.nes [--frames N] [--dump ADDR:LEN] [--frame-out FILE.ppm] "
    "[--pad FRAME:MASK] [--audio-out FILE.wav] [--plugins DIR] [--time-limit MS] "
    "[--native-cartridge] [--no-idle-skip] [--alignment K]\n";

// The build's packages passed their trials under this very build of the tool, or none: a run
// without a cache folder or a build id tries them all.
velbra::fctest::TrialMemory trialMemory() {
  namespace fs = std::filesystem;
  const std::string build = velbra::platform::programBuildId();
  if (build.empty()) return {};
  fs::path cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    cache = fs::path(home) / ".cache";
  } else {
    return {};
  }
  return {cache / "velbra" / "fc-test-rom-trials.json",
          std::string(velbra::bootstrap::kCoreVersion) + "+fc-test-rom+" + build};
}

// One line, so that scripts can show the reason as it stands.
int usage(const std::string& problem) {
  std::cerr << "fc-test-rom: " << problem << " (fc-test-rom --help shows the usage)\n";
  return kUsageError;
}

// Digits only: no sign, no blanks, no octal. Base 0 reads a 0x prefix as hexadecimal and
// anything else as decimal.
std::optional<std::uint64_t> parseNumber(std::string text, int base) {
  if (base == 0) {
    base = 10;
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
      text.erase(0, 2);
      base = 16;
    }
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Checked after the close: a full disk often shows only when the last buffer is flushed.
// Returns the reason of a failure, empty on success.
std::string writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) {
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out.fail()) return {};
  }
  return errno != 0 ? std::strerror(errno) : "write failed";
}

// ADDR is hexadecimal (an optional $ or 0x prefix), LEN decimal or 0x-prefixed.
std::optional<Dump> parseDump(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string address = text.substr(0, colon);
  if (!address.empty() && address[0] == '$') address.erase(0, 1);
  if (address.rfind("0x", 0) == 0 || address.rfind("0X", 0) == 0) address.erase(0, 2);
  const auto a = parseNumber(address, 16);
  const auto n = parseNumber(text.substr(colon + 1), 0);
  if (!a || !n || *a > 0xFFFF || *n == 0 || *n > 0x10000) return std::nullopt;
  return Dump{static_cast<std::uint16_t>(*a), *n};
}

// FRAME decimal; MASK decimal or 0x-prefixed, at most 255.
std::optional<velbra::fctest::PadChange> parsePad(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto frame = parseNumber(text.substr(0, colon), 10);
  const auto mask = parseNumber(text.substr(colon + 1), 0);
  if (!frame || !mask || *mask > 0xFF) return std::nullopt;
  return velbra::fctest::PadChange{*frame, static_cast<std::uint8_t>(*mask)};
}

int run(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--frames") {
      const auto v = value();
      const auto n = v ? parseNumber(*v, 10) : std::nullopt;
      if (!n || *n == 0 || *n > 1'000'000) return usage("--frames needs a count from 1 to 1000000");
      options.frames = static_cast<int>(*n);
    } else if (arg == "--dump") {
      const auto v = value();
      const auto dump = v ? parseDump(*v) : std::nullopt;
      if (!dump) return usage("--dump needs ADDR:LEN, ADDR hexadecimal");
      options.dumps.push_back(*dump);
    } else if (arg == "--frame-out") {
      const auto v = value();
      if (!v || v->empty()) return usage("--frame-out needs a file name");
      options.frameOut = *v;
    } else if (arg == "--pad") {
      const auto v = value();
      const auto pad = v ? parsePad(*v) : std::nullopt;
      if (!pad) return usage("--pad needs FRAME:MASK, MASK from 0 to 255");
      options.pads.push_back(*pad);
    } else if (arg == "--audio-out") {
      const auto v = value();
      if (!v || v->empty()) return usage("--audio-out needs a file name");
      options.audioOut = *v;
    } else if (arg == "--plugins") {
      const auto v = value();
      if (!v || v->empty()) return usage("--plugins needs a folder");
      options.plugins = *v;
      options.ownPlugins = true;
    } else if (arg == "--time-limit") {
      const auto v = value();
      const auto n = v ? parseNumber(*v, 10) : std::nullopt;
      if (!n || *n == 0 || *n > 600'000)
        return usage("--time-limit needs milliseconds from 1 to 600000");
      options.timeLimit = *n;
    } else if (arg == "--native-cartridge") {
      options.native = true;
    } else if (arg == "--no-idle-skip") {
      options.idleSkip = false;
    } else if (arg == "--alignment") {
      const auto v = value();
      const auto n = v ? parseNumber(*v, 10) : std::nullopt;
      if (!n || *n < 1 || *n > 4) return usage("--alignment needs 1, 2, 3 or 4");
      options.alignment = static_cast<std::uint32_t>(*n);
    } else if (!arg.empty() && arg[0] == '-') {
      return usage("unknown option " + arg);
    } else if (options.file.empty()) {
      options.file = arg;
    } else {
      return usage("only one ROM file");
    }
  }
  if (options.file.empty()) return usage("no ROM file");

  try {
    velbra::contracts::mappers::ScriptLimits limits;
    limits.timeMilliseconds = options.timeLimit;
    auto runner =
        options.native
            ? velbra::fctest::TestRomRunner::fromFile(options.file)
            : velbra::fctest::runnerOnBuiltInPlugin(
                  velbra::fctest::TestRomRunner::readRomFile(options.file), options.plugins, limits,
                  options.ownPlugins ? velbra::fctest::TrialMemory{} : trialMemory())
                  .runner;
    runner.setPadChanges(options.pads);
    runner.machine().setLoopSkip(options.idleSkip);
    runner.machine().setClockAlignment(options.alignment);
    runner.setAudioCapture(!options.audioOut.empty());
    const auto result = runner.run(options.frames);
    if (result.hasProtocol) {
      std::cout << result.text;
      if (!result.text.empty() && result.text.back() != '\n') std::cout << '\n';
      if (!result.finished) {
        std::cerr << "fc-test-rom: still running after " << result.frames << " frames\n";
      } else {
        std::cerr << "fc-test-rom: status " << static_cast<int>(result.status) << " after "
                  << result.frames << " frames\n";
      }
    } else {
      std::cout << "no result protocol\n";
    }
    for (const Dump& dump : options.dumps) {
      const auto bytes = runner.peek(dump.address, dump.length);
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) {
          if (i != 0) std::cout << '\n';
          char label[8];
          std::snprintf(label, sizeof label,
                        "%04X:", static_cast<unsigned>((dump.address + i) & 0xFFFF));
          std::cout << label;
        }
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
        std::cout << hex;
      }
      std::cout << '\n';
    }
    if (!options.frameOut.empty()) {
      const auto ppm = runner.framePpm();
      if (ppm.empty()) {
        std::cerr << "fc-test-rom: no frame completed to write to " << options.frameOut << "\n";
        return kUsageError;
      }
      if (const auto problem = writeFile(options.frameOut, ppm); !problem.empty()) {
        std::cerr << "fc-test-rom: could not write the frame to " << options.frameOut << ": "
                  << problem << "\n";
        return kUsageError;
      }
    }
    if (!options.audioOut.empty()) {
      if (const auto problem = writeFile(options.audioOut, runner.audioWav()); !problem.empty()) {
        std::cerr << "fc-test-rom: could not write the sound to " << options.audioOut << ": "
                  << problem << "\n";
        return kUsageError;
      }
    }
    // The plug-in's script stopped: the run went on without it, so the result cannot stand.
    if (const auto failure = runner.scriptFailure()) {
      std::cerr << "fc-test-rom: " << failure->message << " (" << failure->code << ")\n";
      return 1;
    }
    return result.hasProtocol && result.finished && result.status == 0 ? 0 : 1;
  } catch (const velbra::shared::CoreError& e) {
    std::cerr << "fc-test-rom: " << e.what() << " (" << e.code() << ")\n";
    return kUsageError;
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "fc-test-rom: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "fc-test-rom: unexpected failure\n";
  }
  return kUsageError;
}
