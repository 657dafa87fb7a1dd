/*
 * Keeps a process-wide list of queues and copies each delivered event into those that subscribed
 * to it. Queues enter the list when constructed and leave it when destroyed, and their readers
 * wait in receive(). The registry's mutex guards the list and a queue's own mutex guards its
 * events; deliver() takes them in that order.
 */
#include "framework/bus/event_queue.h"

#include "framework/log/log.h"

namespace qz {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<EventQueue*> queues;
};

// Never destroyed, because detached threads publish while the process exits.
Registry& registry() {
  static Registry& instance = *new Registry;
  return instance;
}

}  // namespace

EventQueue::EventQueue(std::vector<std::int32_t> event_ids, std::size_t length)
    : event_ids_(std::move(event_ids)), length_(length) {
  const std::lock_guard lock(registry().mutex);
  registry().queues.push_back(this);
}

EventQueue::~EventQueue() {
  // Waits for a deliver() in progress, which uses the listed pointers under this lock.
  const std::lock_guard lock(registry().mutex);
  std::erase(registry().queues, this);
}

std::optional<Event> EventQueue::receive(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The condition is tested before any wait, so a queued event is returned even with a time-out of
  // 0.
  if (!arrived_.wait_for(lock, timeout, [this] { return !events_.empty(); })) return std::nullopt;
  Event event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void EventQueue::deliver(const qz_platform_sal_message& header, ByteView payload) {
  const std::lock_guard lock(registry().mutex);
  for (EventQueue* queue : registry().queues) {
    // An id that a queue lists twice still brings the event only once.
    if (std::ranges::count(queue->event_ids_, header.event_id) > 0) queue->push(header, payload);
  }
}

std::vector<std::int32_t> EventQueue::subscribed_events() {
  const std::lock_guard lock(registry().mutex);
  std::vector<std::int32_t> ids;
  for (const EventQueue* queue : registry().queues) {
    ids.insert(ids.end(), queue->event_ids_.begin(), queue->event_ids_.end());
  }
  return ids;
}

void EventQueue::push(const qz_platform_sal_message& header, ByteView payload) {
  std::unique_lock lock(mutex_);
  const bool has_room = events_.size() < length_;
  if (has_room) events_.push_back({header, Bytes(payload.begin(), payload.end())});
  // Released first, so that neither the woken reader nor the log call has to contend with it.
  lock.unlock();

  if (has_room) {
    arrived_.notify_one();
  } else {
    QZ_LOG_ERROR("queue full, event %d dropped", header.event_id);
  }
}

}  // namespace qz
