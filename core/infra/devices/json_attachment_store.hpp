#pragma once
// The tape attachment in "devices.json": {"tape": {...}, "version": 1}, two-space indented,
// non-ASCII text as UTF-8. A missing file gives the default quietly; an unreadable or invalid
// one gives the default and an error-log entry, and is left as it is until the next save.
// Saves replace the file whole through its ".tmp".
//
// The "tape" member is read and written by the devices codecs the registration passes in, so
// the file and the "devices." methods accept exactly the same setting.

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "contracts/devices/device_service.hpp"
#include "platform/error_log.hpp"

namespace velbra::infra::devices {

struct AttachmentCodec {
  // Raises on a value that is not a setting; the message names the path.
  std::function<contracts::devices::TapeAttachmentSetting(const nlohmann::json&, std::string_view)>
      read;
  std::function<nlohmann::json(const contracts::devices::TapeAttachmentSetting&)> write;
};

class JsonAttachmentStore final : public contracts::devices::AttachmentStore {
 public:
  // An empty path stores nothing; an empty error log records nothing.
  JsonAttachmentStore(std::filesystem::path path, std::shared_ptr<platform::ErrorLog> errorLog,
                      AttachmentCodec codec);

  contracts::devices::TapeAttachmentSetting load() override;
  bool save(const contracts::devices::TapeAttachmentSetting& setting, std::string& error) override;

 private:
  void log(const char* code, const char* message, const std::string& reason) const;

  std::filesystem::path path_;
  std::shared_ptr<platform::ErrorLog> errorLog_;
  AttachmentCodec codec_;
};

}  // namespace velbra::infra::devices
