#pragma once
// "code message" of the CoreError a call throws, "" when it returns: error tables compare it.

#include <functional>
#include <stdexcept>
#include <string>

#include "shared/core_error.hpp"

namespace velbra::testsupport {

inline std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const shared::CoreError& error) {
    return error.code() + " " + error.what();
  }
  return "";
}

// The message of the std::out_of_range a call throws (a device's unknown register), "(none)"
// when it returns.
inline std::string outOfRange(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::out_of_range& error) {
    return error.what();
  }
  return "(none)";
}

}  // namespace velbra::testsupport
