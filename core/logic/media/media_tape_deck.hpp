#pragma once
// The tape deck as the "media.tape*" methods reach it: loading sound files, playing, seeking,
// recording onto a new WAV file or over the loaded one, the tape serial, and the background
// analysis that builds the loaded tape's timeline. The deck is touched only in jobs on the
// simulation thread; events are published after the job returned.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "contracts/hardware/tape.hpp"
#include "contracts/media/media_records.hpp"
#include "contracts/media/tape_store.hpp"
#include "contracts/runtime/runtime_service.hpp"
#include "platform/error_log.hpp"
#include "platform/events.hpp"

namespace velbra::logic::media {

class MediaTapeDeck {
 public:
  MediaTapeDeck(std::shared_ptr<contracts::media::TapeStore> store,
                std::shared_ptr<contracts::runtime::RuntimeService> runtime,
                std::shared_ptr<platform::EventSink> events,
                std::shared_ptr<contracts::hardware::TapeControl> deck,
                std::shared_ptr<platform::ErrorLog> errorLog);
  ~MediaTapeDeck();
  MediaTapeDeck(const MediaTapeDeck&) = delete;
  MediaTapeDeck& operator=(const MediaTapeDeck&) = delete;

  contracts::media::TapeStatus load(const std::string& path);
  contracts::media::TapeStatus eject();
  contracts::media::TapeStatus play();
  // No path: records over the loaded tape from its position.
  contracts::media::TapeStatus record(const contracts::media::MediaTapeRecordParams& params);
  contracts::media::TapeStatus stop();
  contracts::media::TapeStatus status();
  contracts::media::TapeStatus seek(double position);
  contracts::media::TapeTimeline timeline();

  // Cancels and joins a running analysis; the timeline shows "none".
  void stopAnalysis();

 private:
  using Deck = contracts::hardware::TapeControl;

  template <typename Job>
  contracts::media::TapeStatus withDeck(Job&& job);
  contracts::media::TapeStatus statusOf(Deck& deck) const;
  contracts::media::TapeStatus recordOverLoadedTape();
  void startTapeAnalysis(const std::string& path, std::uint64_t serial);
  void analyzeTapeFile(const std::string& path, std::uint64_t serial,
                       const std::shared_ptr<std::atomic<bool>>& cancel);
  void publishTapeChanged();

  std::shared_ptr<contracts::media::TapeStore> store_;
  std::shared_ptr<contracts::runtime::RuntimeService> runtime_;
  std::shared_ptr<platform::EventSink> events_;
  std::shared_ptr<Deck> deck_;
  std::shared_ptr<platform::ErrorLog> errorLog_;
  // Grows each time a tape enters or leaves the deck; clients match it with the timeline's.
  std::atomic<std::uint64_t> serial_{0};
  std::mutex timelineLock_;
  contracts::media::TapeTimeline timeline_;
  std::mutex analyzerLock_;  // serialises starts and stops of the analysis
  std::thread analyzer_;
  std::shared_ptr<std::atomic<bool>> cancel_;
};

}  // namespace velbra::logic::media
