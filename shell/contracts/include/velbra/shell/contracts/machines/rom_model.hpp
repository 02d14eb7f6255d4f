#pragma once
// What the machine list and the ROM version chooser show and may do: every learning machine
// with its current ROM, the stored versions of one machine, and the ROM-pack download's
// progress. UI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velbra::win32::contracts {

// State of the machine list.
inline constexpr std::int32_t kRomListIdle = 0;  // nothing loaded (core not running)
inline constexpr std::int32_t kRomListReady = 1;
inline constexpr std::int32_t kRomListFailed = 2;

struct RomMachineRow {
  std::string id;
  std::string name;
  std::string romText;  // "sb2000.rom（256 KB）", "未添加" or "暂未支持"
  bool hasRom = false;
  bool supported = false;
};

struct RomView {
  std::int32_t status = kRomListIdle;
  std::string errorText;                // why the list could not be read
  std::vector<RomMachineRow> machines;  // machines that take a ROM; only while ready
  bool downloading = false;
  double progress = 0;  // 0 to 1 while downloading
};

struct RomVersionRow {
  std::string fileName;  // in the machine's ROM folder, no path
  std::string title;
  std::string detail;
  bool selected = false;  // the machine's current ROM
};

struct RomChoiceView {
  std::string machine;  // id
  std::string machineName;
  std::vector<RomVersionRow> versions;
};

class RomModel {
 public:
  virtual ~RomModel() = default;

  virtual RomView view() const = 0;
  virtual RomChoiceView choiceView() const = 0;
  // Replace or add the machine's ROM: the version chooser when versions are stored, else a
  // file dialog at once.
  virtual void choose(const std::string& machine) = 0;
  virtual void pickVersion(const std::string& fileName) = 0;
  // From the version chooser: a file of the user's instead of a stored version.
  virtual void addFileManually() = 0;
  virtual void chooseDirectory() = 0;
  virtual void download() = 0;
  virtual void remove(const std::string& machine) = 0;
  virtual void openDirectory() = 0;
  virtual std::function<void()> subscribe(std::function<void()> listener) = 0;
};

}  // namespace velbra::win32::contracts
