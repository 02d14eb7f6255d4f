#pragma once
// "code message" of the CoreError a call throws, "" when it returns: error tables compare it.

#include <functional>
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

}  // namespace velbra::testsupport
