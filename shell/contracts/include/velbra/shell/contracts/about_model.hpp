#pragma once
// What the About dialog reads: the program's facts, the versions the core reports, the credits of
// the open-source components, and the maker's web addresses to open. UI thread only.

#include <functional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/open_source_notice.hpp"

namespace velbra::win32::contracts {

// One credits row: the open-source notices the build lists are shown as they are.
using CreditEntry = OpenSourceNotice;

struct AboutFacts {
  std::string productName;
  std::string tagline;
  int versionState = 0;  // 0 being read, 1 read, 2 reading failed
  std::string appVersion;
  std::string coreVersion;
  std::string buildTime;  // "2026-12-16 15:04:05"
  std::string author;
  std::string email;
  std::string qq;
  std::string homeUrl;
  std::string projectUrl;
  std::string issuesUrl;
  std::string license;
  std::vector<CreditEntry> credits;
};

class AboutModel {
 public:
  virtual ~AboutModel() = default;

  virtual AboutFacts facts() = 0;
  virtual void openHomePage() = 0;
  virtual void openProject() = 0;
  virtual void openIssues() = 0;
  virtual std::function<void()> subscribe(std::function<void()> listener) = 0;
};

}  // namespace velbra::win32::contracts
