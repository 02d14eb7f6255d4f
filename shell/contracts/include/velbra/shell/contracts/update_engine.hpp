#pragma once
// What the updater's state machine needs of the engine that finds, downloads and starts updates,
// and what the engine needs of the HTTPS transport.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velbra::win32::contracts {

// The engine's reports, delivered on the UI thread.
struct UpdateEngineHandlers {
  std::function<void()> downloading;
  // received and total bytes; total is 0 when the server announced no size
  std::function<void(std::uint64_t, std::uint64_t)> progress;
  std::function<void()> upToDate;
  std::function<void(const std::string& version)> ready;
  std::function<void(const std::string& message)> failed;
};

class UpdateEngine {
 public:
  virtual ~UpdateEngine() = default;
  virtual bool supported() const = 0;
  // Starts one check; its results arrive through the handlers.
  virtual void start(UpdateEngineHandlers handlers) = 0;
  // Starts the verified installer and asks the shell to close; false when it could not.
  virtual bool install() = 0;
};

struct UpdateFetchResult {
  bool ok = false;
  std::string error;  // empty when ok
  std::vector<std::uint8_t> body;
};

// Blocking HTTPS transfers, run on a worker thread.
class UpdateTransport {
 public:
  virtual ~UpdateTransport() = default;
  virtual UpdateFetchResult fetch(const std::string& url, std::uint64_t limit) = 0;
  // An error text, empty on success.
  virtual std::string download(const std::string& url, const std::filesystem::path& file,
                               std::uint64_t limit, std::function<bool()> cancel,
                               std::function<void(std::uint64_t, std::uint64_t)> progress) = 0;
};

}  // namespace velbra::win32::contracts
