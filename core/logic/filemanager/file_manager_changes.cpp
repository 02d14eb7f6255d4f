// How the file manager follows its root folder: the watcher's reports, the rescan thread that
// waits 150 ms after the first of a burst, and the events.

#include <chrono>
#include <nlohmann/json.hpp>

#include "logic/filemanager/file_manager.hpp"
#include "logic/filemanager/file_manager_event_table.hpp"

namespace velbra::logic::filemanager {

void FileManager::setRescanDelay(std::chrono::milliseconds delay) {
  {
    std::lock_guard lock(wakeMutex_);
    rescanDelay_ = delay;
  }
  wake_.notify_all();
}

void FileManager::requestRescan() {
  {
    std::lock_guard lock(wakeMutex_);
    rescanPending_ = true;
  }
  wake_.notify_all();
}

void FileManager::rescanLoop() {
  std::unique_lock lock(wakeMutex_);
  for (;;) {
    if (stopping_) return;
    if (!rescanPending_) {
      wake_.wait(lock);
      continue;
    }
    // Requests within the window neither end the wait nor move the deadline.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      if (stopping_) return;
      const auto deadline = start + rescanDelay_;
      if (std::chrono::steady_clock::now() >= deadline) break;
      wake_.wait_until(lock, deadline);
    }
    rescanPending_ = false;
    lock.unlock();
    std::string root;
    {
      std::lock_guard state(stateMutex_);
      root = root_;
    }
    try {
      rescan(root);
    } catch (const std::exception& e) {
      reportError("core.internal", std::string("刷新目录失败：") + e.what(), "");
    }
    lock.lock();
  }
}

void FileManager::rescan(const std::string& root) {
  std::vector<std::string> keys;
  {
    std::lock_guard lock(stateMutex_);
    if (root_ != root) return;
    for (const auto& [key, stamp] : watchedImages_) keys.push_back(key);
  }
  std::vector<std::optional<records::StorageEntry>> stamps;
  for (const auto& key : keys) stamps.push_back(storage_->stampOf(root, key));
  std::vector<std::string> changed;
  {
    std::lock_guard lock(stateMutex_);
    if (root_ != root) return;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto entry = watchedImages_.find(keys[i]);
      if (entry == watchedImages_.end()) continue;
      if (!stamps[i]) {
        watchedImages_.erase(entry);
        continue;
      }
      const std::pair<std::uint64_t, std::int64_t> now{stamps[i]->size, stamps[i]->lastWriteTime};
      if (entry->second != now) {
        entry->second = now;
        changed.push_back(keys[i]);
      }
    }
  }
  queueTreeChanged();
  for (const auto& key : changed) queueImageChanged(key);
  publishQueued();
}

void FileManager::shutdown() {
  std::unique_ptr<platform::FileWatcher> watcher;
  {
    std::lock_guard lock(stateMutex_);
    watcher = std::move(watcher_);
  }
  watcher.reset();
  {
    std::lock_guard lock(wakeMutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (rescanThread_.joinable()) rescanThread_.join();
}

void FileManager::queueImageChanged(const std::string& image) {
  std::lock_guard lock(outboxMutex_);
  outbox_.push_back({false, image});
}

void FileManager::queueTreeChanged() {
  std::lock_guard lock(outboxMutex_);
  outbox_.push_back({true, {}});
}

void FileManager::publishQueued() noexcept {
  {
    std::lock_guard lock(outboxMutex_);
    // One thread hands events out at a time, in queue order; a listener that calls back in
    // only adds to the queue the running loop empties.
    if (draining_) return;
    draining_ = true;
  }
  for (;;) {
    PendingEvent next;
    {
      std::lock_guard lock(outboxMutex_);
      if (outbox_.empty()) {
        draining_ = false;
        return;
      }
      next = std::move(outbox_.front());
      outbox_.pop_front();
    }
    if (!events_) continue;
    try {
      if (next.tree) {
        events_->publish("filemanager.treeChanged", nlohmann::json::object());
      } else {
        events_->publish("filemanager.imageChanged",
                         fileManagerEvents().imageChanged.write({next.image}));
      }
    } catch (const std::exception& e) {
      reportError("core.internal", std::string("发布文件管理事件失败：") + e.what(), next.image);
    }
  }
}

void FileManager::reportError(const std::string& code, const std::string& message,
                              const std::string& image) {
  if (!errorLog_) return;
  errorLog_->record({"filemanager", code, message,
                     image.empty() ? nlohmann::json::object() : nlohmann::json{{"image", image}}});
}

}  // namespace velbra::logic::filemanager
