// One event between two processes on the bus, against a bare round trip of the same bytes on a
// local stream socket. Both are timed in the same run, one after the other, so that the ratio does
// not depend on what else the machine does. Needs the name server, so runs only inside the sandbox.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "framework/bus/bus.h"
#include "framework/bus/channel.h"
#include "framework/bus/event_queue.h"
#include "framework/bus/name_client.h"
#include "framework/bus/router.h"
#include "framework/util/thread.h"
#include "tests/support/wait.h"

namespace qz {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kMeasured = 101, kCountAsked = 102, kCounted = 103;
constexpr int kWarmUp = 1000;

// A child process, ended and reaped with its owner.
class Child {
 public:
  template <typename Body>
  explicit Child(Body body) : pid_(::fork()) {
    if (pid_ == 0) {
      body();
      ::_exit(EXIT_SUCCESS);
    }
  }
  ~Child() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_;
};

// qz_nav's stand-in: takes the measured events off its queue and tells how many it got.
[[noreturn]] void subscriber() {
  // Long enough for every event of the run: a consumer that the machine delays would drop them.
  EventQueue queue({kMeasured, kCountAsked}, 1 << 17);
  const auto router = Router::create(QZ_NAV_ID, 7);
  if (!router) ::_exit(EXIT_FAILURE);
  start_detached_thread("router", [&] { router->run(); });
  std::uint64_t received = 0;
  for (;;) {
    const auto event = queue.receive(1h);
    if (!event) continue;
    if (event->header.event_id == kMeasured) ++received;
    if (event->header.event_id == kCountAsked) qz_platform_sal_publish(kCounted, received);
  }
}

// The far end of the bare socket: reads a preamble and the bytes that it announces, answers with a
// preamble.
[[noreturn]] void echo(int socket) {
  std::vector<char> request;
  const ReplyPreamble reply{};
  const auto read_exactly = [&](void* into, std::size_t size) {
    for (std::size_t have = 0; have < size;) {
      const ssize_t got = ::read(socket, static_cast<char*>(into) + have, size - have);
      if (got <= 0) ::_exit(EXIT_SUCCESS);
      have += static_cast<std::size_t>(got);
    }
  };
  for (;;) {
    RequestPreamble preamble;
    read_exactly(&preamble, sizeof preamble);
    request.resize(preamble.size);
    read_exactly(request.data(), request.size());
    if (::write(socket, &reply, sizeof reply) != sizeof reply) ::_exit(EXIT_FAILURE);
  }
}

double median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::ranges::nth_element(values, middle);
  return *middle;
}

// The processes, started once for all payload sizes while this one has no other thread.
class Fixture {
 public:
  static Fixture& get() {
    static Fixture fixture;
    return fixture;
  }

  // Empty when ready.
  const std::string& error() const { return error_; }
  int socket() const { return near_.get(); }

  std::optional<std::uint64_t> events_received() {
    qz_platform_sal_publish(kCountAsked);
    const auto counted = counts_.receive(10s);
    if (!counted) return std::nullopt;
    return record_from<std::uint64_t>(counted->payload);
  }

 private:
  Fixture() {
    if (!echoing_ || !name_server_.started() || !subscribing_.started()) {
      error_ = "cannot start the processes";
      return;
    }
    router_ = Router::create(QZ_UX_ID, 7);
    if (!router_) {
      error_ = "no name server: run it inside scripts/sandbox";
      return;
    }
    routing_ = start_thread("router", [this](std::stop_token stop) { router_->run(stop); });
    NameProxy names;
    if (!test::wait_until([&] {
          const auto data = qz_platform_sal_ns_get_app_data(names, QZ_NAV_ID);
          return data && data->running;
        })) {
      error_ = "the subscriber did not start";
    }
  }

  static std::array<UniqueFd, 2> socket_pair() {
    int sockets[2] = {-1, -1};
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets);
    return {UniqueFd(sockets[0]), UniqueFd(sockets[1])};
  }

  std::array<UniqueFd, 2> pair_ = socket_pair();
  UniqueFd& near_ = pair_[0];
  std::optional<Child> echoing_ =
      pair_[1] ? std::optional<Child>(std::in_place, [this] { echo(pair_[1].get()); })
               : std::nullopt;
  Child name_server_{[] { ::execlp("qz_sys", "qz_sys", nullptr); }};
  Child subscribing_{subscriber};
  EventQueue counts_{{kCounted}};
  std::unique_ptr<Router> router_;
  std::jthread routing_;
  std::string error_;
  std::uint64_t published_ = 0;

 public:
  std::uint64_t& published() { return published_; }
};

void EventAgainstSocket(benchmark::State& state) {
  Fixture& fixture = Fixture::get();
  if (!fixture.error().empty()) return state.SkipWithError(fixture.error().c_str());

  const Bytes payload(static_cast<std::size_t>(state.range(0)), 0x5a);
  // What the publisher writes on the subscriber's channel for one event.
  const RequestPreamble preamble{.size = sizeof(qz_platform_sal_message) + payload.size()};
  std::vector<char> request(sizeof preamble + preamble.size, 0x5a);
  std::memcpy(request.data(), &preamble, sizeof preamble);
  ReplyPreamble reply{};
  bool socket_failed = false;
  const auto round_trip = [&] {
    socket_failed |= ::write(fixture.socket(), request.data(), request.size()) !=
                         static_cast<ssize_t>(request.size()) ||
                     ::read(fixture.socket(), &reply, sizeof reply) != sizeof reply;
  };
  const auto publish = [&] {
    qz_platform_sal_publish(kMeasured, payload);
    ++fixture.published();
  };
  for (int i = 0; i < kWarmUp; ++i) {
    publish();
    round_trip();
  }

  std::vector<double> event_us, socket_us;
  for (auto _ : state) {
    const Clock::time_point before_event = Clock::now();
    publish();
    const Clock::time_point before_socket = Clock::now();
    round_trip();
    const Clock::time_point after = Clock::now();
    event_us.push_back(
        std::chrono::duration<double, std::micro>(before_socket - before_event).count());
    socket_us.push_back(std::chrono::duration<double, std::micro>(after - before_socket).count());
    state.SetIterationTime(event_us.back() * 1e-6);
  }
  if (socket_failed) return state.SkipWithError("the bare round trip failed");

  // Every event must have reached the subscriber's queue, or the figure would flatter the bus.
  if (fixture.events_received() != fixture.published()) {
    return state.SkipWithError("events were lost");
  }
  const double event = median(event_us), socket = median(socket_us);
  state.counters["event_us"] = event;
  state.counters["socket_us"] = socket;
  state.counters["ratio"] = event / socket;
}
BENCHMARK(EventAgainstSocket)
    ->Arg(16)
    ->Arg(1600)
    ->Iterations(20'000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz
