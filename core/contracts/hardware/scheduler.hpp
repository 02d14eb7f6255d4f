#pragma once
// Master-clock time and timed events. One scheduler per machine, simulation thread only.

#include <cstdint>
#include <optional>

namespace velbra::contracts::hardware {

// Master-clock periods since power-on.
using MasterTime = std::int64_t;
// Event identifiers grow from 1 and are never reused within a machine's life; 0 means none.
using EventId = std::uint64_t;

class EventListener {
 public:
  virtual ~EventListener() = default;
  // `time` is the time the event was scheduled for, which may be earlier than now.
  virtual void onEvent(MasterTime time, std::int32_t tag) = 0;
};

class MasterClock {
 public:
  virtual ~MasterClock() = default;
  virtual MasterTime now() const = 0;
  // Moves time forward by delta, delivering every event due up to the new time.
  virtual void advance(MasterTime delta) = 0;
};

struct PendingEvent {
  MasterTime time = 0;
  std::int32_t tag = 0;
  bool operator==(const PendingEvent&) const = default;
};

class Scheduler : public MasterClock {
 public:
  virtual EventId schedule(MasterTime time, EventListener& listener, std::int32_t tag) = 0;
  virtual bool cancel(EventId id) = 0;
  virtual std::optional<PendingEvent> pending(EventId id) const = 0;
  virtual EventId nextId() const = 0;
  // Loading a state: set time and the id counter, drop every queued event.
  virtual void restore(MasterTime now, EventId nextId) = 0;
  // Re-inserts a saved event under its saved id; the id counter is not touched.
  virtual void scheduleWithId(EventId id, MasterTime time, EventListener& listener,
                              std::int32_t tag) = 0;
  // One alarm beside the queue, rung as an event would be; never saved (see MasterScheduler).
  virtual void setAlarm(MasterTime time, EventListener& listener, std::int32_t tag,
                        MasterTime passable) = 0;
  virtual void clearAlarm() = 0;
};

}  // namespace velbra::contracts::hardware
