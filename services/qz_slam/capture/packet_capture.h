#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "services/qz_slam/capture/pcap_recorder.h"
#include "services/qz_slam/lidar/lidar_watch.h"

namespace qz::laser {

// Listens to the lidar all the time, for the watch's sake, and records it during a project. Init,
// start and stop belong to the main thread; any thread may call the rest.
class PacketCapture {
 public:
  explicit PacketCapture(LidarWatch& watch);

  [[nodiscard]] bool laser_pcap_init(SensorIdentity identity);

  // Whether the project is recorded is decided here, by its `store_raw`.
  void laser_pcap_start(const project_start_info& project);
  // False when the SP file could not be written.
  [[nodiscard]] bool laser_pcap_stop();
  // On the way out of the process, from any thread: ends a recording as a stop does, and returns
  // once its files are written and the digest reported.
  void laser_pcap_terminate();

  void set_paused(bool paused) { paused_ = paused; }

  // Whether the capture is not paused and has seen a packet since its start.
  bool is_delivering() const { return received_ && !paused_; }
  bool write_timed_out() const { return recorder_.write_timed_out(); }

 private:
  void laser_pcap_handler(const hld::CapturedPacket& packet);
  bool stop_recording();

  LidarWatch& watch_;
  SideFile side_file_;
  std::optional<std::filesystem::path> side_file_path_;
  // Held by a stop, which the main thread and the process's way out may begin at once.
  std::mutex stopping_;
  std::atomic<bool> running_ = false;
  std::atomic<bool> paused_ = false;
  std::atomic<bool> received_ = false;
  PcapRecorder recorder_;
  std::jthread receiver_;
};

// "2024-05-06-123456" gives "20240506_12_34_56.pcap".
std::string pcap_file_name(std::string start_time);

}  // namespace qz::laser
