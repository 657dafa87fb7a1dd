#include "services/qz_slam/capture/packet_capture.h"

#include "framework/app/app.h"
#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "framework/util/clock.h"
#include "framework/util/files.h"
#include "framework/util/thread.h"
#include "messages/events.h"
#include "messages/power.h"
#include "platform/lidar_command/command_frame.h"
#include "platform/lidar_decoder/data_packet.h"
#include "services/qz_slam/files.h"

namespace qz::laser {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFilter = "(dst port 2368 or dst port 2369) and src net 192.168.0.128";
constexpr const char* kScanFolder = "SCAN/Scanner1";
// Of the service's time after SIGTERM: for the close, the side file and the digest's report.
constexpr std::chrono::milliseconds kCloseReserve{1000};

void prepare_folders(const fs::path& project) {
  constexpr std::pair<const char*, const char*> kCopies[] = {{kMountingPath, kScanFolder},
                                                             {kAngleCorrectionPath, "INFO"},
                                                             {kFiretimeCorrectionPath, "INFO"},
                                                             {kCalibrationPath, "INFO"}};
  for (const char* folder : {kScanFolder, "MARK", "INFO"}) dir_create(project / folder);
  for (const auto& [file, folder] : kCopies) {
    if (!copy_into(file, project / folder)) QZ_LOG_WARN("cannot copy %s into the project", file);
  }
}

}  // namespace

std::string pcap_file_name(std::string start_time) {
  start_time.resize(std::string_view("YYYY-MM-DD-hhmmss").size(), '0');
  const auto two = [&](std::size_t position) { return start_time.substr(position, 2); };
  return two(0) + two(2) + two(5) + two(8) + "_" + two(11) + "_" + two(13) + "_" + two(15) +
         ".pcap";
}

PacketCapture::PacketCapture(LidarWatch& watch)
    : watch_(watch),
      recorder_([](const auto& info) { qz_platform_sal_publish(MSG_ID_MD5_INFO, info); }) {}

bool PacketCapture::laser_pcap_init(SensorIdentity identity) {
  using enum hld::PacketSource::FilterResult;
  side_file_.sensor = std::move(identity);
  std::optional<hld::PacketSource> source = hld::PacketSource::open_live(lidar::kInterface);
  if (!source) {
    QZ_LOG_ERROR("laser pcap open live failed");
    return false;
  }
  if (const auto result = source->set_filter(kFilter); result != kOk) {
    QZ_LOG_ERROR("laser pcap %s failed", result == kCompileFailed ? "compile" : "setfilter");
    return false;
  }
  receiver_ = std::jthread([this, source = std::move(*source)](std::stop_token stop) mutable {
    set_thread_name("laser_receive");
    const hld::PacketSource::Handler handler =
        std::bind_front(&PacketCapture::laser_pcap_handler, this);
    while (!stop.stop_requested()) {
      if (source.dispatch(handler)) continue;
      QZ_LOG_ERROR("laser pcap receive failed");
      return;
    }
  });
  QZ_LOG_INFO("laser pcap init success");
  return true;
}

void PacketCapture::laser_pcap_start(const project_start_info& project) {
  const fs::path folder = text_of(project.path);
  const std::string start_time = start_time_in_names(project);
  prepare_folders(folder);
  side_file_.data_file_name = pcap_file_name(start_time);
  side_file_.start_time = unix_time_now();
  QZ_LOG_INFO("激光开采集时间: %lf", side_file_.start_time);
  side_file_path_.reset();
  if (project.store_raw) {
    side_file_path_ = folder / kScanFolder / ("@@" + start_time + ".SP");
    recorder_.begin(folder, fs::path(kScanFolder) / side_file_.data_file_name);
  }
  received_ = false;
  paused_ = false;
  running_ = true;
  QZ_LOG_INFO("laser pcap start success");
}

bool PacketCapture::laser_pcap_stop() {
  const std::lock_guard lock(stopping_);
  return stop_recording();
}

bool PacketCapture::stop_recording() {
  running_ = false;
  recorder_.end();
  side_file_.stop_time = unix_time_now();
  QZ_LOG_INFO("激光关采集时间: %lf", side_file_.stop_time);
  if (side_file_path_ && !write_side_file(*side_file_path_, side_file_, "激光SP")) return false;
  QZ_LOG_INFO("laser pcap stop success");
  return true;
}

void PacketCapture::laser_pcap_terminate() {
  // What the card cannot take in the process's last seconds is left to the kernel, so that the
  // digest is still reported.
  recorder_.write_until(std::chrono::steady_clock::now() + kTerminateLimit - kCloseReserve);
  {
    // A stop of the main thread's that is under way finishes first, and is not repeated.
    const std::lock_guard lock(stopping_);
    if (running_ && !stop_recording()) QZ_LOG_ERROR("laser pcap stop failed");
  }
  recorder_.wait_until_idle();
}

void PacketCapture::laser_pcap_handler(const hld::CapturedPacket& packet) {
  if (watch_.on_packet(packet.frame, running_)) {
    qz_platform_sal_publish(MSG_ID_BAT_SWITCH, BatterySwapReady::kLaser);
  }
  if (!running_ || paused_ || packet.frame.empty() || packet.frame.size() > hld::kFrameBytes)
    return;
  received_ = true;
  recorder_.add(packet);
}

}  // namespace qz::laser
