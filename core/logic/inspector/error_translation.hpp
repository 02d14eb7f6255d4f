#pragma once
// The inspector's clients see only codes of the "inspector" module: the runtime's, the
// machine's and the file writer's codes are renamed at its boundary, messages unchanged.

#include <optional>
#include <string_view>

namespace velbra::logic::inspector {

// The client code for a code raised underneath, or none when it passes unchanged.
std::optional<std::string_view> translatedCode(std::string_view code) noexcept;

// Runs `work`; a CoreError whose code the table renames is thrown again under the new code with
// the same message, every other exception passes untouched.
template <typename Work>
void withTranslation(Work&& work);

// Throws the caught CoreError again, renamed when the table says so. Only inside a catch block.
[[noreturn]] void rethrowTranslated();

template <typename Work>
void withTranslation(Work&& work) {
  try {
    work();
  } catch (...) {
    rethrowTranslated();
  }
}

}  // namespace velbra::logic::inspector
