#pragma once
// An event sink and an error log that remember what they were given, for service tests.

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error_log.hpp"
#include "platform/events.hpp"

namespace velbra::testsupport {

class RecordingEvents final : public platform::EventSink {
 public:
  struct Event {
    std::string name;
    nlohmann::json payload;
  };

  void publish(std::string_view name, const nlohmann::json& payload) override {
    std::lock_guard guard(lock_);
    events_.push_back({std::string(name), payload});
  }
  std::vector<Event> events() const {
    std::lock_guard guard(lock_);
    return events_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<Event> events_;
};

class RecordingErrorLog final : public platform::ErrorLog {
 public:
  void record(const platform::ErrorLogEntry& entry) noexcept override {
    std::lock_guard guard(lock_);
    entries_.push_back(entry);
  }
  std::vector<platform::ErrorLogEntry> entries() const {
    std::lock_guard guard(lock_);
    return entries_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<platform::ErrorLogEntry> entries_;
};

}  // namespace velbra::testsupport
