// qz_tsync: sets the system clock from the microcontroller's GNSS time at boot, then exits.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "framework/link/mcc.h"
#include "framework/util/process.h"
#include "tools/qz_tsync/point_time.h"
#include "tools/qz_tsync/schedule.h"
#include "tools/qz_tsync/wake.h"

namespace {

using namespace std::chrono_literals;
using namespace qz;

constexpr auto kPollPeriod = 100ms;
constexpr int kStillWaiting = -1;

// The exit status once known: 0 when the clock was set, else date's own status.
std::atomic<int> g_tsync_ready{kStillWaiting};

void mcu_tsync_link_time_handler(const MccLink&, ByteView payload) {
  if (payload.empty()) {
    std::puts("pdata NULL!");
    return;
  }
  const auto point = tsync::decode_point_time(payload);
  if (!point || g_tsync_ready.load() != kStillWaiting) return;
  const std::string when = tsync::date_argument(point->time);
  const ProgramResult set = run_program({"date", "-s", when});
  std::printf("date time: date -s \"%s\"\n", when.c_str());
  if (!set.ok()) std::printf("setting the clock failed, exit code %d\n", set.exit_code);
  g_tsync_ready.store(set.ok() ? EXIT_SUCCESS : set.exit_code > 0 ? set.exit_code : kErrFailed);
}

// A failure that repeats every round is printed once.
MccLink mcu_tsync_link_init(const MccInstance& instance, bool& quiet) {
  const MccLink link = mcc_link_init(
      instance,
      {.protoType = MccProtocol::kCommonLib, .node = "/dev/ttyS4", .uart = {.baud = 115200}});
  if (!link) {
    if (!std::exchange(quiet, true)) std::puts("mcu tsync link init error!");
    return nullptr;
  }
  constexpr std::uint32_t kReply = tsync::kPointTimeCommand | kBspAnswerBit;
  if (mcc_link_cmd_register(link, kReply, mcu_tsync_link_time_handler) != kOk) {
    std::printf("mcu tsync link register cmd=0x%08x failed!\n", kReply);
  }
  if (mcc_link_start(link) != kOk) {
    if (!std::exchange(quiet, true)) {
      std::printf("mcu tsync link start error! linkIndex=%u\n", mcc_link_index(link));
    }
    mcc_link_deinit(link);
    return nullptr;
  }
  std::puts("mcu tsync link init ok!");
  return link;
}

void mcu_tsync_link_req_point_time_send(const MccLink& link) {
  constexpr std::uint8_t kValue[2] = {0, 0};
  if (mcc_link_send(link, {.command = tsync::kPointTimeCommand}, kValue) != kOk) {
    std::puts("mcu tsync link send req point time error!");
  } else {
    std::puts("mcu tsync link send req point time success");
  }
}

void mcu_tsync_link_send(const MccLink& link, tsync::RequestSchedule& schedule) {
  const tsync::RoundActions actions = schedule.next_round();
  if (actions.request) mcu_tsync_link_req_point_time_send(link);
  if (actions.set_leds) tsync::show_wake_pattern();
  if (actions.reset_and_cancel) tsync::send_reset_and_cancel();
}

// Sets the link up on one instance, retrying every round, then asks for the time until it comes.
void mcu_tsync_link_task(const MccInstance& instance) {
  tsync::RequestSchedule schedule;
  MccLink link;
  bool quiet = false;
  for (; g_tsync_ready.load() == kStillWaiting;
       std::this_thread::sleep_for(tsync::kRoundMs * 1ms)) {
    if (!link) {
      link = mcu_tsync_link_init(instance, quiet);
    } else {
      mcu_tsync_link_send(link, schedule);
    }
  }
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const MccInstance instance = mcc_instance_create();
  if (!instance) {
    std::puts("fail to create mcc instance!");
    return kErrFailed;
  }
  std::jthread link_thread;
  try {
    link_thread = std::jthread([&instance] { mcu_tsync_link_task(instance); });
  } catch (const std::system_error&) {
    std::puts("mcu tsync link thread create failed!");
    return kErrFailed;
  }
  while (g_tsync_ready.load() == kStillWaiting) std::this_thread::sleep_for(kPollPeriod);
  const int status = g_tsync_ready.load();
  link_thread.join();
  return status;
}
