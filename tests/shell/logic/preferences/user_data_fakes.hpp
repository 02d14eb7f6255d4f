#pragma once
// Stand-ins for the user-data location, the data folder and the yes/no question, recording what
// the user-data controller asks of them.

#include <functional>
#include <string>
#include <vector>

#include "velbra/shell/contracts/confirmation.hpp"
#include "velbra/shell/contracts/directory_opener.hpp"
#include "velbra/shell/contracts/user_data.hpp"

namespace velbra::tests::settings {

class FakeUserDataLocation final : public win32::contracts::UserDataLocation {
 public:
  win32::contracts::UserDataLocationInfo current() const override { return place; }
  std::string targetDirectory(bool toProfile) const override {
    return toProfile ? "/home/u/.local/share/Velbra" : "/opt/velbra/velbra-data";
  }
  std::string unavailableReason(bool toProfile) const override {
    return toProfile ? "" : executableBlocked;
  }
  std::string relaunchToMove(bool toProfile) override {
    moves.push_back(toProfile ? "profile" : "executable");
    return moveError;
  }

  win32::contracts::UserDataLocationInfo place{"/home/u/.local/share/Velbra",
                                               win32::contracts::UserDataKind::profile, false};
  std::string executableBlocked;
  std::string moveError;
  std::vector<std::string> moves;
};

class FakeDataFolder final : public win32::contracts::OpenableDirectory {
 public:
  std::string open() override {
    ++opens;
    return failure;
  }
  int opens = 0;
  std::string failure;
};

class FakeConfirmation final : public win32::contracts::Confirmation {
 public:
  bool ask(const std::string& title, const std::string& text) override {
    questions.push_back(title + "|" + text);
    if (whileAsking) whileAsking();  // what the nested loop runs meanwhile
    return answer;
  }
  bool answer = true;
  std::function<void()> whileAsking;
  std::vector<std::string> questions;
};

}  // namespace velbra::tests::settings
