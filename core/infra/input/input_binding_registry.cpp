#include "infra/input/input_binding_registry.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "infra/input/pad_slot_json.hpp"
#include "logic/input/input_record_table.hpp"
#include "logic/input/pad_bindings_rules.hpp"
#include "platform/document_file.hpp"
#include "shared/core_error.hpp"
#include "shared/json_parse.hpp"

namespace velbra::infra::input {
namespace fs = std::filesystem;
using contracts::input::PadSlots;
using contracts::input::SharedPadSlots;
using nlohmann::json;

namespace {

std::string compactForm(const json& slots) {
  return slots.dump(-1, ' ', false, json::error_handler_t::replace);
}

// "version" read as an integer; a non-number throws the JSON library's type error.
std::int64_t versionOf(const json& document) {
  const auto found = document.find("version");
  if (found == document.end()) return 0;
  if (found->is_number_float()) {
    const double v = found->get<double>();
    // Fractions drop as an integer read drops them; values no integer holds are simply not 1.
    return std::isfinite(v) && std::fabs(v) < 9.0e18 ? static_cast<std::int64_t>(v) : 0;
  }
  if (found->is_number_unsigned() && found->get<std::uint64_t>() > 1) return 0;
  return found->get<std::int64_t>();
}

}  // namespace

InputBindingRegistry::InputBindingRegistry(InputBindingRegistrySettings settings)
    : events_(std::move(settings.events)),
      errorLog_(std::move(settings.errorLog)),
      saver_(std::move(settings.filePath), "无法替换手柄绑定文件", std::move(settings.write)) {
  PadSlots defaults = logic::input::defaultBindings();
  currentForm_ = compactForm(writeSlotArray(defaults));
  current_ = std::make_shared<const PadSlots>(std::move(defaults));
  load();
}

void InputBindingRegistry::reportProblem(const char* code, std::string message,
                                         std::string reason) const {
  if (!errorLog_) return;
  errorLog_->record({"input", code, std::move(message), json{{"reason", std::move(reason)}}});
}

void InputBindingRegistry::load() {
  const fs::path& path = saver_.path();
  if (path.empty()) return;
  const platform::DocumentText read = platform::readDocumentFile(path);
  if (read.status == platform::DocumentStatus::missing) return;
  if (read.status != platform::DocumentStatus::ok) {
    reportProblem("input.fileUnreadable", "无法读取手柄绑定文件，已使用默认绑定",
                  platform::documentProblem(read));
    return;
  }
  const std::string& text = read.text;

  constexpr const char* kBadBindings = "手柄绑定文件里的绑定不合格，已使用默认绑定";
  try {
    const json document = shared::parseJson(text);
    const bool usable = document.is_object() && versionOf(document) == 1 &&
                        document.contains("slots") && document["slots"].is_array();
    if (!usable) {
      reportProblem("input.fileInvalid", "手柄绑定文件的格式不对，已使用默认绑定", "");
      return;
    }
    const json& array = document["slots"];
    PadSlots slots;
    for (std::size_t i = 0; i < array.size(); ++i) {
      slots.push_back(
          logic::input::inputRecords().slot.read(array[i], "slots[" + std::to_string(i) + "]"));
    }
    if (auto problem = logic::input::validateBindings(slots)) {
      reportProblem("input.fileInvalid", kBadBindings, *problem);
      return;
    }
    currentForm_ = compactForm(writeSlotArray(slots));
    current_ = std::make_shared<const PadSlots>(std::move(slots));
  } catch (const std::exception& failure) {
    reportProblem("input.fileInvalid", kBadBindings, failure.what());
  }
}

SharedPadSlots InputBindingRegistry::getBindings() {
  std::lock_guard guard(lock_);
  return current_;
}

SharedPadSlots InputBindingRegistry::setBindings(PadSlots slots) {
  if (auto problem = logic::input::validateBindings(slots)) {
    throw shared::CoreError("input.invalidBindings", *problem);
  }
  return replace(std::move(slots));
}

SharedPadSlots InputBindingRegistry::resetBindings() {
  return replace(logic::input::defaultBindings());
}

SharedPadSlots InputBindingRegistry::replace(PadSlots slots) {
  // Everything that takes time is done before the swap or after it, never under lock_.
  json array = writeSlotArray(slots);
  std::string form = compactForm(array);
  auto list = std::make_shared<const PadSlots>(std::move(slots));
  {
    std::lock_guard change(changeLock_);
    {
      std::lock_guard guard(lock_);
      if (form == currentForm_) return current_;
      current_ = list;
      currentForm_ = std::move(form);
    }
    if (!saver_.path().empty()) {
      const json document{{"slots", array}, {"version", 1}};
      if (auto failure = saver_.save(
              ++sequence_, document.dump(2, ' ', false, json::error_handler_t::replace))) {
        reportProblem("input.saveFailed", "无法保存手柄绑定，绑定只在本次运行里有效", *failure);
      }
    }
  }
  if (events_) events_->publish("input.bindingsChanged", writeSlotsResult(*list));
  return list;
}

}  // namespace velbra::infra::input
