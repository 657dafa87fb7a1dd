/*
 * Publishes events to the queues of this process and to other services. qz_platform_sal_publish
 * stamps a header, delivers locally, and then, once connect_publisher has opened the subscription
 * table, sends to the other applications listed there. A Subscriber per application keeps the
 * channel, the unanswered count and the losses under one mutex, so threads that publish to the
 * same application take turns.
 */
#include "framework/bus/bus.h"

#include <atomic>
#include <mutex>

#include "framework/bus/channel.h"
#include "framework/bus/event_queue.h"
#include "framework/bus/name_service.h"
#include "framework/log/log.h"
#include "framework/util/clock.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

constexpr auto kAnswerTimeout = 250ms;
// From this many open answers on, events are no longer written and count as lost until answers
// come in.
constexpr int kMaxUnanswered = 128;

// The connection to one other service. Its router answers each event once that is queued. While
// answers are overdue, events are still written to the socket, but nobody waits.
class Subscriber {
 public:
  void send(int app_id, const qz_platform_sal_message& header, ByteView payload) {
    const std::lock_guard lock(mutex_);
    bool sent = try_send(app_id, header, payload);
    // Tries again only if the first attempt left the channel closed, as when the peer has
    // restarted. An open channel that is merely behind gets no second attempt.
    if (!sent && !channel_.is_open()) sent = try_send(app_id, header, payload);

    // Logs only the first loss of a run: after 5 lost events and a success there is one warning at
    // the start and one that gives the 5.
    if (!sent && lost_++ == 0) {
      QZ_LOG_WARN("event %d does not reach application %d", header.event_id, app_id);
    } else if (sent && lost_ > 0) {
      QZ_LOG_WARN("application %d is back after %zu lost events", app_id, std::exchange(lost_, 0));
    }
  }

 private:
  bool try_send(int app_id, const qz_platform_sal_message& header, ByteView payload) {
    if (!channel_.is_open()) {
      // Answers owed on the old connection will not come on a new one.
      unanswered_ = 0;
      if (!channel_.open(channel_path(app_id))) return false;
    }
    // Takes in answers that have already arrived. This can also reveal that the peer has closed,
    // hence the check after it.
    collect_answers(0ms);
    if (!channel_.is_open() || unanswered_ >= kMaxUnanswered) return false;

    // Only a peer that owes nothing is waited for. With 1 answer overdue, both the send and the
    // collecting get 0 ms.
    const auto patience = unanswered_ == 0 ? kAnswerTimeout : 0ms;
    if (!channel_.send({record_bytes(header), payload}, patience)) return false;
    ++unanswered_;
    collect_answers(patience);
    // A late answer still counts as sent; a connection that broke meanwhile does not.
    return channel_.is_open();
  }

  void collect_answers(std::chrono::milliseconds timeout) {
    while (unanswered_ > 0 && channel_.receive(timeout)) --unanswered_;
  }

  std::mutex mutex_;
  Channel channel_;
  int unanswered_ = 0;
  std::size_t lost_ = 0;
};

struct Publisher {
  AppId self;
  SubscriptionTable table;
  std::array<Subscriber, kMaxApps> subscribers;
};

// Never destroyed, because detached threads publish while the process exits.
std::atomic<Publisher*> g_publisher = nullptr;
thread_local std::uint16_t t_sender_thread = 0;

}  // namespace

qz_platform_sal_message make_message_header(std::int32_t event_id, std::size_t data_size) {
  // For example, 12345 ms becomes 12 s in `time_stamp` and 345 in `milliseconds`.
  const std::uint64_t now_ms = get_local_time_ms();
  return {.time_stamp = static_cast<std::int64_t>(now_ms / 1000),
          .data_size = data_size,
          .event_id = event_id,
          .milliseconds = static_cast<std::uint16_t>(now_ms % 1000)};
}

bool connect_publisher(AppId self) {
  auto table = SubscriptionTable::open_for_reading();
  if (!table) return false;
  g_publisher = new Publisher{.self = self, .table = std::move(*table)};
  return true;
}

void set_sender_thread(std::uint16_t thread_id) { t_sender_thread = thread_id; }

Result qz_platform_sal_publish(std::int32_t event_id, ByteView payload) {
  if (!is_event_id(event_id)) {
    QZ_LOG_FATAL("%d is no event id", event_id);
    qz_fatal_assert();
  }
  Publisher* const publisher = g_publisher;
  qz_platform_sal_message header = make_message_header(event_id, payload.size());
  header.sender_app = publisher ? publisher->self : SAL_NO_APP_ID;
  header.sender_thread = t_sender_thread;

  EventQueue::deliver(header, payload);
  // Before connect_publisher the event stays within this process, and that is no error.
  if (!publisher) return kOk;
  const std::bitset<kMaxApps> apps = publisher->table.subscribers(event_id);
  for (int app_id = 0; app_id < kMaxApps; ++app_id) {
    // This process is left out because deliver() has already served its queues.
    if (apps[app_id] && app_id != publisher->self) {
      publisher->subscribers[app_id].send(app_id, header, payload);
    }
  }
  return kOk;
}

}  // namespace qz
