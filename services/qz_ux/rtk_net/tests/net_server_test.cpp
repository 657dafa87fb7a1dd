#include "services/qz_ux/rtk_net/net_server.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>
#include <thread>

#include "tests/support/wait.h"

namespace qz::ux {
namespace {

using ::testing::ElementsAre;

constexpr std::uint16_t kPort = 1212;
constexpr int kSlot = 4;

UniqueFd connect_client(int receive_buffer = 0) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
  if (receive_buffer > 0) {
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// Whether the peer has closed the connection, within a moment.
bool closed_by_server(const UniqueFd& fd) {
  timeval timeout{.tv_sec = 5, .tv_usec = 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char byte;
  return ::recv(fd.get(), &byte, 1, 0) == 0;
}

struct Served {
  explicit Served(bool run = true) {
    EXPECT_TRUE(
        server.dsm_net_server_init(kSlot, kPort, 0, [this](ClientId client, ByteView chunk) {
          const std::lock_guard lock(mutex);
          chunks.push_back(chunk.size());
          bytes += chunk.size();
          last = client;
        }));
    if (run) start();
  }
  ~Served() {
    server.stop();
    if (thread.joinable()) thread.join();
  }
  void start() {
    thread = std::thread([this] { server.run(); });
  }
  std::size_t received() {
    const std::lock_guard lock(mutex);
    return bytes;
  }

  NetServer server;
  std::thread thread;
  std::mutex mutex;
  std::vector<std::size_t> chunks;
  std::size_t bytes = 0;
  ClientId last;
};

TEST(NetServer, TakesTenClientsAndTurnsAwayTheEleventh) {
  Served served;
  std::vector<UniqueFd> clients;
  for (int i = 0; i < kClientPlaces; ++i) clients.push_back(connect_client());
  ASSERT_TRUE(test::wait_until([&] { return served.server.client_count(kSlot) == 10; }));
  EXPECT_EQ(served.server.state(kSlot), SlotState::kConnected);
  const UniqueFd eleventh = connect_client();
  EXPECT_TRUE(closed_by_server(eleventh));
  EXPECT_EQ(served.server.state(kSlot), SlotState::kRefused);

  clients[3].reset();
  ASSERT_TRUE(test::wait_until([&] { return served.server.client_count(kSlot) == 9; }));
  const UniqueFd newcomer = connect_client();
  ASSERT_TRUE(test::wait_until([&] { return served.server.client_count(kSlot) == 10; }));
  EXPECT_EQ(served.server.state(kSlot), SlotState::kConnected);
  ASSERT_EQ(::send(newcomer.get(), "x", 1, 0), 1);
  ASSERT_TRUE(test::wait_until([&] { return served.received() == 1; }));
  EXPECT_EQ(served.last.place, 3);

  served.server.dsm_net_server_close(kSlot);
  EXPECT_EQ(served.server.state(kSlot), SlotState::kClosed);
  EXPECT_TRUE(closed_by_server(newcomer));
}

// Edge-triggered events come once: what waits behind the first connection or chunk must be taken
// with it.
TEST(NetServer, TakesWhatIsWaitingInFull) {
  Served served(false);
  const UniqueFd first = connect_client(), second = connect_client();
  const Bytes message(600, 7);
  ASSERT_EQ(::send(first.get(), message.data(), message.size(), 0), 600);
  ::shutdown(first.get(), SHUT_WR);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  served.start();
  ASSERT_TRUE(test::wait_until([&] { return served.received() == 600; }));
  EXPECT_THAT(served.chunks, ElementsAre(256, 256, 88));
  ASSERT_TRUE(test::wait_until([&] { return served.server.client_count(kSlot) == 1; }));
  EXPECT_EQ(served.server.state(kSlot), SlotState::kConnected);
}

TEST(NetServer, BroadcastsWithoutWaitingForAnyone) {
  Served served;
  const Bytes data(1000, 1);
  EXPECT_FALSE(served.server.dsm_base_data_writeto_server(data, kSlot));  // nobody there
  EXPECT_FALSE(served.server.dsm_base_data_writeto_server(data, 0));      // never opened

  const UniqueFd slow = connect_client(1024);
  UniqueFd gone = connect_client();
  const UniqueFd reader = connect_client();
  ASSERT_TRUE(test::wait_until([&] { return served.server.client_count(kSlot) == 3; }));
  linger hard{.l_onoff = 1, .l_linger = 0};
  ::setsockopt(gone.get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  gone.reset();

  std::size_t read = 0;
  for (int round = 0; round < 3000; ++round) {
    (void)served.server.dsm_base_data_writeto_server(data, kSlot);
    std::uint8_t buffer[4096];
    for (ssize_t got; (got = ::recv(reader.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
      read += got;
  }
  EXPECT_EQ(served.server.client_count(kSlot), 2);
  EXPECT_FALSE(served.server.dsm_base_data_writeto_server(Bytes(kMaxBroadcastBytes + 1), kSlot));
  ASSERT_TRUE(test::wait_until([&] {
    std::uint8_t buffer[4096];
    for (ssize_t got; (got = ::recv(reader.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
      read += got;
    return read == 3000 * data.size();
  }));
}

// A wait that keeps failing must neither end the event thread nor fill the log.
TEST(WaitFailures, PausesAfterEveryRealFailureAndLogsTheFirstOfARun) {
  struct Event {
    int error;  // 0: a wait that worked
    bool log;
    bool pause;
  };
  const Event events[] = {
      {EINTR, false, false}, {EBADF, true, true},   {EBADF, false, true},
      {EINTR, false, false}, {EINVAL, false, true}, {0, false, false},
      {EINTR, false, false}, {EFAULT, true, true},  {EFAULT, false, true},
  };
  WaitFailures failures;
  for (const auto& [error, log, pause] : events) {
    SCOPED_TRACE(error);
    if (error == 0) {
      failures.succeeded();
      continue;
    }
    const WaitFailures::Step step = failures.failed(error);
    EXPECT_EQ(step.log, log);
    EXPECT_EQ(step.pause, pause);
  }
}

}  // namespace
}  // namespace qz::ux
