#include "bootstrap/input/typing_report_json.hpp"

#include <nlohmann/json.hpp>

namespace velbra::bootstrap {

nlohmann::json writeTypingReport(const logic::input::TypingReport& report) {
  return nlohmann::json{{"typed", report.typed}, {"skipped", report.skipped}, {"aborted", report.aborted}};
}

}  // namespace velbra::bootstrap
