#include "services/qz_camera/capture/capture.h"

#include <system_error>

#include "framework/log/log.h"
#include "framework/util/thread.h"
#include "services/qz_camera/capture/media_chain.h"

namespace qz::camera {
namespace {

constexpr const char* kDeviceType = "Camera_HO";
constexpr const char* kSerialPrefixes[kCameraCount] = {"c29", "c39"};
constexpr std::chrono::milliseconds kWatchdogStep{100};

}  // namespace

// One kind of stream of both cameras. The receivers end first, then the pairing has the last word.
struct Capture::PairedStreams {
  PairQueue queue;
  std::jthread pairing;
  std::array<std::jthread, kCameraCount> receivers;
};

Capture::Capture(const TimeClient& time, Md5Reporter report_md5)
    : time_(time), report_md5_(std::move(report_md5)) {}

Capture::~Capture() = default;

bool Capture::rk_mpi_init(const UnitIdentity& unit) try {
  hardware_variant_ = unit.is_variant;
  stitch_path_.emplace();
  for (int camera = 0; camera < kCameraCount; ++camera) {
    const SensorIdentity identity = unit.sensor(kSerialPrefixes[camera], kDeviceType);
    QZ_LOG_INFO("camera%d system sn: %s, device sn: %s, device type: %s", camera + 1,
                identity.system_sn.c_str(), identity.device_sn.c_str(), kDeviceType);
    photos_[camera].emplace(camera, identity, report_md5_);
    mark_photos_[camera].emplace(camera);
  }
  watchdog_ = start_thread("rk_mpi_timeout", [this](std::stop_token stop) {
    while (sleep_unless_stopped(stop, kWatchdogStep)) stitch_path_->step_client_timeout();
  });
  QZ_LOG_INFO("rk mpi init success");
  return true;
} catch (const std::system_error& error) {
  QZ_LOG_ERROR("rk mpi thread create failed: %s", error.what());
  return false;
}

void Capture::begin_project(const project_start_info& project) {
  options_ = project.color;
  marks_ = 0;
  for (int camera = 0; camera < kCameraCount; ++camera) {
    photos_[camera]->rk_mpi_mkdir(project);
    mark_photos_[camera]->begin_project(text_of(project.path));
  }
  QZ_LOG_INFO("校验照片文件MD5");
  QZ_LOG_INFO("rk mpi mkdir success");
}

bool Capture::rk_mpi_start() {
  const bool with_stitch_path = camera_model_exists() && !factory_mode_;
  if (!build_media_chains(with_stitch_path)) return false;
  selector_.restart(options_, hardware_variant_);
  for (int camera = 0; camera < kCameraCount; ++camera) {
    timed_out_[camera] = false;
    if (storage_on_) photos_[camera]->open();
  }
  jpeg_streams_ = start_streams(StreamKind::kJpeg, std::bind_front(&Capture::store_selected, this));
  if (with_stitch_path) {
    raw_streams_ =
        start_streams(StreamKind::kRaw, std::bind_front(&StitchPath::take, &*stitch_path_));
  }
  running_ = true;
  QZ_LOG_INFO("rk mpi start success");
  return true;
}

bool Capture::rk_mpi_stop() {
  running_ = false;
  const bool with_stitch_path = raw_streams_ != nullptr;
  jpeg_streams_.reset();
  raw_streams_.reset();
  for (auto& photos : photos_) photos->close();
  if (!destroy_media_chains(with_stitch_path)) return false;
  QZ_LOG_INFO("rk mpi stop success");
  return true;
}

void Capture::finish_project() {
  for (auto& photos : photos_) photos->finish();
}

void Capture::wait_until_stored() const {
  for (const auto& photos : photos_) photos->wait_until_idle();
}

void Capture::rk_mpi_take_photo() {
  if (running_ && time_.stable()) selector_.request_photo();
}

void Capture::rk_mpi_make_mark() {
  if (running_ && time_.stable()) selector_.request_mark();
}

std::unique_ptr<Capture::PairedStreams> Capture::start_streams(StreamKind kind,
                                                               PairHandler on_pair) {
  auto streams = std::make_unique<PairedStreams>();
  PairQueue& queue = streams->queue;
  streams->pairing = start_thread("rk_mpi_pairing", [&queue, on_pair](std::stop_token stop) {
    while (const std::optional<ImagePair> pair = queue.take_pair(stop)) on_pair(*pair);
  });
  for (int camera = 0; camera < kCameraCount; ++camera) {
    streams->receivers[camera] =
        start_thread("rk_mpi_receive", [this, kind, camera, &queue](std::stop_token stop) {
          if (!rk_mpi_receive_thread(kind, camera, time_, queue, stop)) timed_out_[camera] = true;
        });
  }
  return streams;
}

void Capture::store_selected(const ImagePair& pair) {
  const PhotoSelector::Choice choice = selector_.select();
  if (!storage_on_) return;
  marks_ += choice.mark;
  for (int camera = 0; camera < kCameraCount; ++camera) {
    if (choice.photo) photos_[camera]->add(pair[camera]);
    if (choice.mark) mark_photos_[camera]->add(marks_, pair[camera]);
  }
}

}  // namespace qz::camera
