#pragma once
// The user-data row of the preferences dialog: where the data lives, opening it, and moving it to
// the program's other place. No subscribe: the view reads the record whenever it rebuilds.

#include <string>

namespace velbra::win32::contracts {

struct UserDataView {
  std::string folder;       // UTF-8, the folder in use
  std::string switchLabel;  // the switch button's caption
  std::string note;         // why switching is impossible now; empty when it is possible

  bool operator==(const UserDataView&) const = default;
};

class UserDataModel {
 public:
  virtual ~UserDataModel() = default;

  virtual UserDataView view() const = 0;
  virtual void openDirectory() = 0;
  // Asks, then has a new instance move the data while this one quits.
  virtual void switchDirectory() = 0;
};

}  // namespace velbra::win32::contracts
