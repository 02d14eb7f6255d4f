#pragma once
// Everything one WebSocket connection sends goes through this queue, drained by its writer
// thread. Publishers never wait for a client: events beyond the limit are dropped and counted
// (reported as "debug.eventsDropped" once the queue has drained), and a client that stops
// reading while it keeps sending requests is closed with 1008 once the queue holds too many
// bytes, instead of growing memory without bound.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velbra::infra::debug {

struct QueuedMessage {
  std::uint8_t opcode = 1;  // 1 text, 2 binary, 8 close, 9 ping, 10 pong
  std::string payload;
  bool isEvent = false;
};

struct OutgoingQueueLimits {
  std::uint32_t events = 1024;
  std::size_t bytes = std::size_t{64} << 20;
};

class OutgoingQueue {
 public:
  explicit OutgoingQueue(OutgoingQueueLimits limits = {});

  void enqueue(std::uint8_t opcode, std::string payload, bool isEvent);
  // Queues the close frame once; nothing is taken in after it.
  void close(std::uint16_t code, std::string_view reason);
  // Blocks for the next message to send; empty once the close frame was taken or after abort.
  std::optional<QueuedMessage> take();
  // The writer is ending: drop everything and wake it.
  void abort();
  bool closed() const;

 private:
  void closeLocked(std::uint16_t code, std::string_view reason);

  const OutgoingQueueLimits limits_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<QueuedMessage> queue_;
  std::uint32_t queuedEvents_ = 0;
  std::uint64_t droppedEvents_ = 0;
  std::size_t queuedBytes_ = 0;
  bool closed_ = false;
  bool finished_ = false;  // the close frame went out, or the writer aborted
};

}  // namespace velbra::infra::debug
