// The bus between real processes, with the real name server.

#include "framework/bus/bus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <random>

#include "framework/bus/event_queue.h"
#include "framework/bus/router.h"
#include "framework/bus/shell.h"
#include "framework/util/thread.h"
#include "tests/support/wait.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

// The test publishes kAsked; qz_nav's stand-in passes it on as kRelayed, and qz_slam's returns that
// as kAnswered.
constexpr std::int32_t kAsked = 101, kRelayed = 102, kAnswered = 103;

// A child process: this program again, or the name server.
class Process {
 public:
  explicit Process(std::vector<const char*> arguments) : arguments_(std::move(arguments)) {
    arguments_.push_back(nullptr);
    start();
  }
  ~Process() { end(); }

  void start() {
    pid_ = fork();
    // execvp returns only on failure, and _exit then ends the child without running the test
    // program's exit handlers.
    if (pid_ == 0) _exit(execvp(arguments_[0], const_cast<char**>(arguments_.data())));
  }
  void signal(int number) const { kill(pid_, number); }
  // SIGKILL works on a stopped process too. Waiting for it reaps the child, so it has gone for
  // certain when this returns.
  void end() const {
    signal(SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  std::vector<const char*> arguments_;
  pid_t pid_ = 0;
};

// Never returns, which is why the router thread may refer to a local variable. The 7 given to the
// router is what the console test reads back as the thread count.
[[noreturn]] void relay(AppId self, std::int32_t in, std::int32_t out) {
  EventQueue queue({in});
  const auto router = Router::create(self, 7);
  if (!router) _exit(EXIT_FAILURE);
  start_detached_thread("router", [&] { router->run(); });
  for (;;) {
    if (const auto event = queue.receive(1h)) qz_platform_sal_publish(out, event->payload);
  }
}

// Sizes run from 0 to 1604 and the fill byte is the index modulo 256: index 300 gives 300 bytes of
// 44. Neighbours differ, so a lost, cut or swapped event is noticed.
Bytes payload_of(int index) { return Bytes(index % 1605, static_cast<std::uint8_t>(index)); }

class Bus : public ::testing::Test {
 protected:
  void SetUp() override {
    router_ = Router::create(QZ_UX_ID, 50);
    ASSERT_TRUE(router_);
    routing_ = start_thread("router", [this](std::stop_token stop) { router_->run(stop); });
    // Both relays must have registered before a test publishes, or the first events would find no
    // subscriber.
    ASSERT_TRUE(test::wait_until([this] { return runs(QZ_NAV_ID) && runs(QZ_SLAM_ID); }));
  }

  bool runs(int app_id) {
    // No answer from the name server counts as not running, so callers can poll while it is down.
    const auto data = qz_platform_sal_ns_get_app_data(names_, app_id);
    return data && data->running;
  }

  // Whether a new event makes the whole round; older ones are passed over.
  bool traffic_flows() {
    const auto mark = std::to_string(++marks_);
    return test::wait_until([&] {
      // Published anew on every attempt, because an event sent while a process is still recovering
      // may be lost. The mark tells this round's answer from those of a flood before it.
      qz_platform_sal_publish(kAsked, bytes_of(mark));
      while (const auto event = answers_.receive(100ms)) {
        if (chars_of(event->payload) == mark) return true;
      }
      return false;
    });
  }

  // Declared first, so it starts before the processes that register with it and is ended after
  // them.
  Process name_server_{{"qz_sys"}};
  Process first_{{"/proc/self/exe", "first"}};
  Process second_{{"/proc/self/exe", "second"}};
  EventQueue answers_{{kAnswered}};
  NameProxy names_;
  std::unique_ptr<Router> router_;
  // Declared after router_, so the thread is stopped and joined before the router it runs is
  // destroyed.
  std::jthread routing_;
  int marks_ = 0;
};

TEST_F(Bus, CarriesEveryEventWholeAndInOrder) {
  constexpr int kEvents = 100'000, kInFlight = 100;
  // The first 100 rounds only publish, the last 100 only receive, and those between do both, so
  // round 100 expects event 0. This keeps about 100 events under way and the queues from
  // overflowing.
  for (int index = 0; index < kEvents + kInFlight; ++index) {
    if (index < kEvents) qz_platform_sal_publish(kAsked, payload_of(index));
    if (index < kInFlight) continue;
    const auto event = answers_.receive(30s);
    ASSERT_TRUE(event);
    ASSERT_EQ(event->payload, payload_of(index - kInFlight));
    ASSERT_EQ(event->header.sender_app, QZ_SLAM_ID);
  }
}

TEST_F(Bus, AStoppedOrDeadProcessHangsNobodyAndTrafficResumes) {
  for (Process* process : {&first_, &second_, &name_server_}) {
    // Far more than the sockets hold. Waiting for each would outlast the test's time limit.
    const auto flood = [] {
      for (int i = 0; i < 5000; ++i) qz_platform_sal_publish(kAsked, payload_of(1604));
    };
    // A stopped process keeps its sockets open but reads nothing, so they fill up; a killed one
    // closes them. Publishing must not block in either case.
    process->signal(SIGSTOP);
    flood();
    process->signal(SIGCONT);
    EXPECT_TRUE(traffic_flows());

    process->end();
    flood();
    process->start();
    EXPECT_TRUE(traffic_flows());
  }
  // The name server was the last to be restarted and began with no owners, so the applications
  // must have registered with it again by themselves.
  EXPECT_TRUE(test::wait_until([this] { return runs(QZ_UX_ID) && runs(QZ_NAV_ID); }));
  first_.end();
  EXPECT_TRUE(test::wait_until([this] { return !runs(QZ_NAV_ID); }));
}

TEST_F(Bus, AnswersTheConsoleAndSurvivesNonsense) {
  const auto connection = qz_platform_sal_connect(names_, QZ_NAV_ID);
  ASSERT_TRUE(connection);
  EXPECT_FALSE(qz_platform_sal_connect(names_, QZ_POWER_ID));
  EXPECT_EQ(qz_platform_sal_ns_get_last_app_id(names_), QZ_UPLOAD_ID);
  // The id belongs to the first relay's open connection, so a second bind is refused.
  EXPECT_FALSE(Router::create(QZ_NAV_ID, 1));

  const auto ask = [&](ShellCommand command, std::size_t claimed_size) {
    const auto header = make_message_header(kShellEventId, claimed_size);
    return qz_platform_sal_sync_send_vs(*connection, {record_bytes(header), record_bytes(command)})
        .value();
  };
  EXPECT_EQ(ask(ShellCommand::kLogLevelGet, 4).data, Bytes{40});
  EXPECT_EQ(record_from<std::uint64_t>(ask(ShellCommand::kThreadCountGet, 4).data), 7);
  // Only the command is sent, without a level. The first header admits that; the second claims 24
  // bytes that do not follow. Both must be refused.
  EXPECT_FALSE(ask(ShellCommand::kLogLevelSet, 4).status);
  EXPECT_FALSE(ask(ShellCommand::kLogLevelSet, 24).status);

  std::mt19937 random(1);
  for (const int app_id : {QZ_SYS_ID, QZ_NAV_ID}) {
    struct stat status {};
    ASSERT_EQ(stat(channel_path(app_id).c_str(), &status), 0);
    // Connecting to a Unix socket needs write permission on its file.
    EXPECT_TRUE(status.st_mode & S_IWOTH) << "the console's guest cannot connect";
    for (int round = 0; round < 200; ++round) {
      Bytes noise(random() % 100);
      // Three bytes in four are zero, so that many requests look nearly valid and get past the
      // first checks. The fixed seed makes every run alike.
      for (auto& byte : noise) byte = random() % 4 == 0 ? random() : 0;
      // Any reply will do, even a refusal; what matters is that the server is still there to give
      // one.
      EXPECT_TRUE(qz_platform_sal_sync_send_vs({channel_path(app_id)}, {noise}));
    }
  }
  EXPECT_TRUE(traffic_flows());
}

}  // namespace
}  // namespace qz

int main(int argc, char** argv) {
  const std::string_view role = argc > 1 ? argv[1] : "";
  // The fixture runs this same program again with a role. Such a process becomes a relay here and
  // never reaches the tests below.
  if (role == "first") qz::relay(qz::QZ_NAV_ID, qz::kAsked, qz::kRelayed);
  if (role == "second") qz::relay(qz::QZ_SLAM_ID, qz::kRelayed, qz::kAnswered);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
