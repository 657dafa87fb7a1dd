// The share of one core that the SLAM service spends on 10,000 lidar packets a second, without the
// solver. The packets travel over eth0 in real time, so this runs only inside the sandbox.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>

#include "framework/util/files.h"
#include "framework/util/process.h"
#include "framework/util/text.h"
#include "services/qz_slam/capture/packet_capture.h"
#include "services/qz_slam/files.h"
#include "services/qz_slam/solver/solver_driver.h"

namespace qz::laser {
namespace {

using namespace std::chrono_literals;

// Paces encoded packets into eth0 from a socket in the lidar's network namespace, while the
// capture and, with a project, the decoder and recording work in this process. The packets are
// sent from the benchmark's own thread, so its processor time is taken off that of the process and
// the rest is the cost of receiving. One iteration is one turn of 1000 packets, which lasts 100
// ms.
constexpr const char* kLidarNamespace = "/run/netns/lidar";
constexpr int kPacketsPerTurn = 1000;
// The sender sleeps once a burst, not once a packet: 50 packets leave back to back, then nothing
// until the next multiple of 5 ms.
constexpr int kPacketsPerBurst = 50;
constexpr auto kPacketPeriod = 100us;
constexpr int kTurns = 100;

double cpu_seconds(clockid_t clock) {
  timespec time{};
  ::clock_gettime(clock, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

// Means something only as the difference of two calls from the same thread, the one that sends:
// the second clock belongs to whichever thread calls.
double cpu_seconds_of_other_threads() {
  return cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
}

// A socket at the lidar's end of eth0.
UniqueFd open_lidar_socket() {
  UniqueFd socket;
  // setns moves just the calling thread, so a short-lived one enters the namespace and the rest of
  // the process stays in its own. The socket keeps the namespace it was created in after the
  // thread ends. If setns fails, the socket stays empty and the caller skips the benchmark.
  std::jthread([&] {
    if (::setns(open_file(kLidarNamespace, O_RDONLY).get(), CLONE_NEWNET) != 0) return;
    run_program({"ip", "address", "replace", "192.168.0.128/24", "dev", lidar::kInterface});
    run_program({"ip", "link", "set", lidar::kInterface, "up"});
    socket.reset(::socket(AF_INET, SOCK_DGRAM, 0));
  }).join();
  return socket;
}

// Every beam of all 128 channels has an echo.
void send_turn(const UniqueFd& socket, int turn) {
  const sockaddr_in scanner{AF_INET, htons(lidar::kDataPort), {inet_addr("192.168.0.1")}};
  const auto start = std::chrono::steady_clock::now();
  hld::DataPacket packet{.channel_count = hld::kMaxChannels, .synchronised = true};
  packet.returns.fill({.range = 5000, .intensity = 100});
  for (int firing = 0; firing < kPacketsPerTurn; ++firing) {
    packet.azimuth = firing * (hld::kAzimuthUnitsPerTurn / kPacketsPerTurn);
    // Continues across turns: turn 2, firing 5 is packet 2005, stamped 200.5 ms.
    packet.time = (turn * kPacketsPerTurn + firing) * kPacketPeriod;
    const hld::Payload payload = hld::encode_packet(packet);
    ::sendto(socket.get(), payload.data(), payload.size(), 0,
             reinterpret_cast<const sockaddr*>(&scanner), sizeof scanner);
    if ((firing + 1) % kPacketsPerBurst == 0) {
      // The deadline counts from the start of the turn, so a late wake-up does not delay the later
      // bursts. The last one falls at 100 ms, which gives the turn its full length.
      std::this_thread::sleep_until(start + (firing + 1) * kPacketPeriod);
    }
  }
}

void lidar_stream(benchmark::State& state, bool in_project) {
  const UniqueFd socket = open_lidar_socket();
  if (!socket) return state.SkipWithError("run it inside scripts/sandbox");
  LidarWatch watch;
  PacketCapture capture(watch);
  SolverDriver idle_driver({}, {});
  hld::HesaiLidarDecoder decoder;
  std::atomic<int> frames = 0;
  bool ready = capture.laser_pcap_init({}) && idle_driver.laser_slam_init();
  if (in_project) {
    const hld::Corrections angles(hld::kMaxChannels);
    ready &= replace_file(kAngleCorrectionPath, hld::format_angle_correction(angles));
    decoder.SetParams({.angle_correction_path = kAngleCorrectionPath});
    decoder.SetFrameCallback([&](const hld::Frame&) { ++frames; });
    ready &= decoder.Start();
    capture.laser_pcap_start({.path = "/tfcard/ZELTA_ALL/benchmark", .store_raw = 1});
  }
  if (!ready) return state.SkipWithError("cannot listen to the lidar");

  // Read after the set-up, so that its cost stays out of the figure.
  const double before = cpu_seconds_of_other_threads();
  for (int turn = 0; [[maybe_unused]] auto _ : state) send_turn(socket, turn++);
  // The rate divides by wall-clock time because of UseRealTime: 3 s of processor time over 10 s of
  // turns shows as 30.
  state.counters["core_percent"] = {100 * (cpu_seconds_of_other_threads() - before),
                                    benchmark::Counter::kIsRate};
  state.counters["frames"] = frames.load();
  if (in_project && !capture.laser_pcap_stop()) state.SkipWithError("cannot finish the recording");
}

BENCHMARK_CAPTURE(lidar_stream, no_project, false)
    ->Iterations(kTurns)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lidar_stream, recorded_and_decoded, true)
    ->Iterations(kTurns)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::laser
