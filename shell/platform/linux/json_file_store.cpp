#include "velbra/shell/platform/json_file_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include "linux/atomic_file.hpp"
#include "platform/document_file.hpp"
#include "shared/json_parse.hpp"
#include "velbra/shell/platform/text.hpp"

namespace velbra::win32::platform {

namespace fs = std::filesystem;

JsonFileStore::JsonFileStore(fs::path path, OneShotTimers& ui, ErrorCallback onError,
                             std::int32_t delayMs)
    : path_(std::move(path)), ui_(ui), onError_(std::move(onError)), delayMs_(delayMs) {}

JsonFileStore::~JsonFileStore() {
  flush();
}

namespace {

void reportTo(const JsonFileStore::ErrorCallback& onError, const char* message,
              const fs::path& path) {
  if (!onError) return;
  try {
    onError(std::string(message) + "：" + pathToUtf8(path));
  } catch (...) {
    // A reporter that fails must not take the store down with it.
  }
}

void writeDocument(const fs::path& path, const nlohmann::json& document,
                   const JsonFileStore::ErrorCallback& onError) {
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  bool renameFailed = false;
  if (replaceFileAtomically(path, serialiseStoreDocument(document), &renameFailed) != 0) {
    reportTo(onError, renameFailed ? "替换文件失败" : "写入文件失败", path);
  }
}

}  // namespace

void JsonFileStore::report(const char* message) const {
  reportTo(onError_, message, path_);
}

std::optional<nlohmann::json> JsonFileStore::read() const {
  const auto read = velbra::platform::readDocumentFile(path_);
  if (read.status == velbra::platform::DocumentStatus::missing) return std::nullopt;
  if (read.status != velbra::platform::DocumentStatus::ok) {
    report("读取文件失败");
    return std::nullopt;
  }
  const std::string& text = read.text;
  nlohmann::json document = velbra::shared::parseJson(text);
  if (document.is_discarded()) {
    report("文件内容不是合法的 JSON");
    return std::nullopt;
  }
  return document;
}

void JsonFileStore::write(nlohmann::json document) {
  pending_ = std::move(document);
  if (timerId_ != 0) ui_.cancelTimer(timerId_);
  timerId_ = ui_.startTimer(static_cast<std::uint32_t>(delayMs_ < 0 ? 0 : delayMs_), [this] {
    timerId_ = 0;
    flush();
  });
}

void JsonFileStore::flush() {
  if (const auto write = takePendingWrite()) write();
}

std::function<void()> JsonFileStore::takePendingWrite() {
  if (timerId_ != 0) {
    ui_.cancelTimer(timerId_);
    timerId_ = 0;
  }
  if (!pending_) return {};
  auto document = std::make_shared<const nlohmann::json>(std::move(*pending_));
  pending_.reset();
  return [path = path_, document, onError = onError_] { writeDocument(path, *document, onError); };
}

std::string serialiseStoreDocument(const nlohmann::json& document) {
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velbra::win32::platform
