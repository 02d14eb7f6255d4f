#include "logic/inspector/error_translation.hpp"

#include <array>
#include <exception>
#include <utility>

#include "shared/core_error.hpp"

namespace velbra::logic::inspector {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTable{{
    {"runtime.noCartridge", "inspector.noCartridge"},
    {"runtime.notPowered", "inspector.notPowered"},
    {"runtime.debugUnsupported", "inspector.unsupported"},
    {"hardware.unknownSpace", "inspector.unknownSpace"},
    {"hardware.spaceOutOfRange", "inspector.outOfRange"},
    {"hardware.storageOutOfRange", "inspector.outOfRange"},
    {"hardware.spaceReadOnly", "inspector.readOnly"},
    {"hardware.invalidState", "inspector.invalidState"},
    {"hardware.invalidBreakpoint", "inspector.invalidBreakpoint"},
    {"hardware.breakpointLimit", "inspector.breakpointLimit"},
    {"hardware.invalidCondition", "inspector.invalidCondition"},
    {"hardware.recorderLimit", "inspector.recordingLimit"},
    {"hardware.noRecorder", "inspector.noRecording"},
    {"hardware.cdlActive", "inspector.cdlActive"},
    {"output.invalidFileName", "inspector.invalidFileName"},
    {"output.fileFailed", "inspector.fileFailed"},
}};

}  // namespace

std::optional<std::string_view> translatedCode(std::string_view code) noexcept {
  for (const auto& [from, to] : kTable) {
    if (from == code) return to;
  }
  return std::nullopt;
}

void rethrowTranslated() {
  try {
    throw;
  } catch (const shared::CoreError& error) {
    const auto renamed = translatedCode(error.code());
    if (!renamed) throw;
    throw shared::CoreError(std::string(*renamed), error.what());
  }
}

}  // namespace velbra::logic::inspector
