#include "infra/devices/json_attachment_store.hpp"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "infra/settings/settings_file.hpp"
#include "platform/document_file.hpp"
#include "shared/json_parse.hpp"

namespace velbra::infra::devices {
namespace {

namespace fs = std::filesystem;
using contracts::devices::TapeAttachmentSetting;
using nlohmann::json;

constexpr const char* kUnreadable = "无法读取设备接入设置文件，已使用默认设置";
constexpr const char* kBadFormat = "设备接入设置文件的格式不对，已使用默认设置";
constexpr const char* kBadSetting = "设备接入设置文件里的设置不合格，已使用默认设置";
constexpr const char* kSaveFailed = "无法保存设备接入设置，设置只在本次运行里有效";

TapeAttachmentSetting defaults() {
  return TapeAttachmentSetting{"virtual", {}, {}};
}

// A fraction is cut toward zero and a boolean counts as 0 or 1; anything else is no version.
bool isVersionOne(const json& document) {
  const auto it = document.find("version");
  if (it == document.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number_integer()) return it->get<std::int64_t>() == 1;
  if (it->is_number_float()) {
    const double version = it->get<double>();
    return version >= 1.0 && version < 2.0;
  }
  return false;
}

}  // namespace

JsonAttachmentStore::JsonAttachmentStore(fs::path path,
                                         std::shared_ptr<platform::ErrorLog> errorLog,
                                         AttachmentCodec codec)
    : path_(std::move(path)), errorLog_(std::move(errorLog)), codec_(std::move(codec)) {}

void JsonAttachmentStore::log(const char* code, const char* message,
                              const std::string& reason) const {
  if (errorLog_) errorLog_->record({"devices", code, message, {{"reason", reason}}});
}

TapeAttachmentSetting JsonAttachmentStore::load() {
  if (path_.empty()) return defaults();
  const platform::DocumentText read = platform::readDocumentFile(path_);
  if (read.status == platform::DocumentStatus::missing) return defaults();
  if (read.status != platform::DocumentStatus::ok) {
    log("devices.fileUnreadable", kUnreadable, platform::documentProblem(read));
    return defaults();
  }
  const std::string& text = read.text;
  const json document = shared::parseJson(text);
  if (document.is_discarded() || !document.is_object() || !isVersionOne(document) ||
      !document.contains("tape")) {
    log("devices.fileInvalid", kBadFormat, "");
    return defaults();
  }
  try {
    return codec_.read(document.at("tape"), "tape");
  } catch (const std::exception& error) {
    log("devices.fileInvalid", kBadSetting, error.what());
    return defaults();
  }
}

bool JsonAttachmentStore::save(const TapeAttachmentSetting& setting, std::string& error) {
  if (path_.empty()) return true;
  try {
    json document = json::object();
    document["version"] = 1;
    document["tape"] = codec_.write(setting);
    const std::string text = document.dump(2, ' ', false, json::error_handler_t::strict);
    settings::replaceFileAtomically(path_, text, "无法替换设备接入设置文件");
  } catch (const std::exception& failure) {
    error = failure.what();
    log("devices.saveFailed", kSaveFailed, error);
    return false;
  }
  return true;
}

}  // namespace velbra::infra::devices
