#include "bootstrap/input/typing_report_json.hpp"

#include <nlohmann/json.hpp>

#include "logic/input/input_record_table.hpp"

namespace velbra::bootstrap {

nlohmann::json writeTypingReport(const logic::input::TypingReport& report) {
  return logic::input::inputRecords().typingFinished.write(report);
}

}  // namespace velbra::bootstrap
