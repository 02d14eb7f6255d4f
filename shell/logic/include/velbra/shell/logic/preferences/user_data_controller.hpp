#pragma once
// The user-data row of the preferences dialog: the folder in use, opening it, and moving the data
// to the program's other place. The move runs in a new instance of the program; this controller
// asks first, starts that instance and quits so that it can proceed. No core service, no
// listeners: every view reads the location afresh.

#include <functional>

#include "velbra/shell/contracts/confirmation.hpp"
#include "velbra/shell/contracts/directory_opener.hpp"
#include "velbra/shell/contracts/shell_api.hpp"
#include "velbra/shell/contracts/user_data.hpp"
#include "velbra/shell/contracts/user_data_model.hpp"

namespace velbra::win32::logic {

class UserDataController final : public contracts::UserDataModel {
 public:
  UserDataController(contracts::UserDataLocation& location,
                     contracts::OpenableDirectory& dataFolder,
                     contracts::Confirmation& confirmation);

  std::function<void()> attach(contracts::ShellApi& shell);

  contracts::UserDataView view() const override;
  void openDirectory() override;
  void switchDirectory() override;

 private:
  void reportError(const std::string& text);

  contracts::UserDataLocation& location_;
  contracts::OpenableDirectory& dataFolder_;
  contracts::Confirmation& confirmation_;
  contracts::ShellApi* shell_ = nullptr;
};

}  // namespace velbra::win32::logic
