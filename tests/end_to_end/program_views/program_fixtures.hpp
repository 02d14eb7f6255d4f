#pragma once
// What the view tests give the real program, made here: a user's home with the preferences
// written before the start, the files a user would pick (an Apple II ROM, a disk image, a tape,
// a printing cartridge and the unpacked plug-in it needs), a stand-in file chooser first on
// PATH, the debugger's connection, and pictures compared with goldens within a tolerance.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "debug_client.hpp"
#include "program_driver.hpp"

namespace velbra::programtest {

// A free loopback port for the debug server, as the system hands one out.
std::uint16_t freePort();

// The stand-in chooser answers every file selection with the path last given to `answer`
// (cancels when none); message boxes close at once. Every call is logged.
class FileChooserStandIn {
 public:
  explicit FileChooserStandIn(const std::filesystem::path& folder);
  void answer(const std::filesystem::path& file) const;
  std::string log() const;
  // PATH with the stand-in first.
  std::string path() const;

 private:
  std::filesystem::path folder_;
};

// The user's files, written into `folder`.
struct UserFiles {
  explicit UserFiles(const std::filesystem::path& folder);
  std::filesystem::path appleRom;      // clears the text page, writes a line and waits
  std::filesystem::path disk;          // a copy of a DOS 3.3 image from the shared data
  std::filesystem::path tape;          // a second of sound with a tone in its middle
  std::filesystem::path printing;      // an FC cartridge that prints a line on mapper 99
  std::filesystem::path pluginFolder;  // the unpacked printer-port plug-in, a folder of folders
};

// The debugger as a user connects it: the endpoint file's port and token, then debug.hello.
class Debugger {
 public:
  explicit Debugger(const std::filesystem::path& dataFolder);
  bool ready() const { return client_ != nullptr; }
  // The reply's result; nothing on an error or no answer.
  std::optional<nlohmann::json> call(const std::string& method,
                                     const nlohmann::json& params = nlohmann::json::object());

 private:
  std::unique_ptr<testsupport::DebugClient> client_;
  int next_ = 1;
};

// A rectangle of a window in DIPs, left out of a golden comparison.
struct Mask {
  double x, y, width, height;
};

// Pixels off by more than 2 in a channel outside the masks; a size mismatch counts all.
std::size_t pixelsOff(const uitest::Image& shot, const uitest::Image& golden,
                      const std::vector<Mask>& masks, double scale);
bool writePng(const uitest::Image& image, const std::filesystem::path& file);

}  // namespace velbra::programtest
