#pragma once
// The window shell's persistent state (shell-state.json): one record, read whole and saved whole.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velbra::win32::contracts {

enum class ScreenColor : std::int32_t { colour = 0, greenMonitor = 1 };

struct ShellState {
  std::optional<std::string> selectedMachine;
  std::vector<std::string> autoCollapseOffPanels;
  bool alwaysOnTop = false;
  ScreenColor screenColor = ScreenColor::colour;
  std::optional<std::int32_t> screenSize;
  std::optional<std::pair<double, double>> windowSize;                  // width, height
  std::optional<std::pair<std::int32_t, std::int32_t>> windowPosition;  // x, y
  std::int32_t speedPercent = 100;
  bool showFps = false;
  bool fileManagerOpen = false;
  std::optional<double> fileManagerWidth;
  std::map<std::string, std::string> keybindings;  // command id to chord
  std::string printerModel = "none";
  std::string printerPaper = "narrow";
  std::optional<std::string> releaseNotesVersion;
  std::optional<std::string> fileManagerRoot;  // the media library's folder
};

class ShellStateService {
 public:
  virtual ~ShellStateService() = default;

  virtual const ShellState& state() const = 0;
  // Takes every field but releaseNotesVersion and fileManagerRoot, which have setters of their own.
  virtual void save(const ShellState& state) = 0;
  virtual void setReleaseNotesVersion(const std::string& version) = 0;
  virtual void setFileManagerRoot(const std::optional<std::string>& root) = 0;
  virtual void flush() = 0;
};

}  // namespace velbra::win32::contracts
