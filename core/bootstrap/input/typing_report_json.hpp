#pragma once
// The "input.typingFinished" payload.

#include <nlohmann/json_fwd.hpp>

#include "logic/input/text_typist.hpp"

namespace velbra::bootstrap {

// {"aborted", "skipped", "typed"}
nlohmann::json writeTypingReport(const logic::input::TypingReport& report);

}  // namespace velbra::bootstrap
