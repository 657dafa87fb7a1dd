#include <gtest/gtest.h>

#include <future>

#include "framework/util/job_queue.h"
#include "framework/util/single_client_udp.h"
#include "tests/support/udp_peer.h"
#include "tests/support/wait.h"

namespace qz {
namespace {

TEST(JobQueue, KeepsTheOrderAndDropsOnlyTheOldestDroppableJobs) {
  std::string done;
  std::promise<void> release;
  {
    JobQueue queue("test", 2);
    queue.post([&] { release.get_future().wait(); });
    queue.post([&] { done += '('; });
    for (const char letter : {'a', 'b', 'c', 'd'}) {
      EXPECT_EQ(queue.post_droppable([&, letter] { done += letter; }), letter < 'c');
    }
    queue.post([&] { done += ')'; });
    EXPECT_FALSE(queue.idle());
    release.set_value();
  }
  EXPECT_EQ(done, "(cd)");
}

constexpr std::uint16_t kPort = 7000;

TEST(SingleClientUdp, ServesTheFirstClientUntilItHasBeenSilentFor25Seconds) {
  SingleClientUdp port({.name = "test",
                        .port = kPort,
                        .is_request = [](ByteView bytes) { return chars_of(bytes) == "hello"; },
                        .busy_answer = {'n', 'o'}});
  const test::UdpPeer first(kPort), second(kPort);
  const auto pass_steps = [&](int steps) {
    while (steps-- > 0) port.step_timeout();
  };
  EXPECT_FALSE(port.send(bytes_of("lost")));
  second.send("noise");
  for (int heartbeat = 0; heartbeat < 2; ++heartbeat) {
    first.send("hello");
    second.send("hello");
    EXPECT_EQ(second.receive(), "no");
    pass_steps(249);
    ASSERT_TRUE(port.send(bytes_of("one")));
    EXPECT_EQ(first.receive(), "one");
  }
  pass_steps(1);
  EXPECT_FALSE(port.has_client());
  second.send("hello");
  ASSERT_TRUE(test::wait_until([&] { return port.send(bytes_of("two")); }));
  EXPECT_EQ(second.receive(), "two");
}

}  // namespace
}  // namespace qz
