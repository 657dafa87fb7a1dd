/*
 * Reads four pipes and two cameras' shared memory, and hands what arrives to the solver through
 * the gate. laser_slam_ipc_init starts one thread per pipe, which loops in read_pipe and calls its
 * reader method, and one thread that polls both cameras. The readers cut the bytes into records or
 * sentences; each parser's state belongs to a single reader thread and needs no lock. Sentences
 * that reach the solver are also added to the project's log.
 */
#include "services/qz_slam/inputs/sensor_inputs.h"

#include <poll.h>

#include "framework/config/leap_seconds.h"
#include "framework/log/log.h"
#include "framework/util/clock.h"
#include "framework/util/pipe.h"
#include "framework/util/thread.h"

namespace qz::laser {
namespace {

constexpr std::size_t kPipeBytes = 65536;
constexpr int kStopCheckMs = 200;
constexpr std::chrono::milliseconds kImagePollPeriod{5};
constexpr int kImuSamplesPerLogLine = 500;

void read_pipe(const ipc_channel& pipe, const char* name, const std::stop_token& stop,
               const std::function<void(ByteView)>& on_bytes) {
  Bytes buffer(kPipeBytes);
  while (!stop.stop_requested()) {
    pollfd readable{.fd = pipe.get(), .events = POLLIN};
    // A timeout and a poll error both lead back to the stop check, so a stop request is noticed
    // within about 200 ms even on a silent pipe.
    if (::poll(&readable, 1, kStopCheckMs) <= 0) continue;
    std::size_t count = 0;
    if (ipc_read(pipe, buffer, count) != kOk) QZ_LOG_ERROR("laser slam %s ipc read failed", name);
    on_bytes(ByteView(buffer).first(count));
  }
}

ImuSample sample_of(const LIDAR_IMU_FIFO_STRUCT& record, int leap_seconds) {
  // GPS time counts no leap seconds and so runs ahead of UTC; they are subtracted to get Unix
  // time. Week 2000 with 18 leap seconds starts at 2000 * 604800 + 315964800 - 18 = 1525564782.
  const std::int64_t week_start =
      record.week * kSecondsPerWeek + kGpsEpochUnixSeconds - leap_seconds;
  return {static_cast<double>(week_start) + record.second_of_week, std::to_array(record.accel),
          std::to_array(record.gyro)};
}

}  // namespace

bool SensorInputs::laser_slam_ipc_init() {
  // Set before the IMU thread starts, which then reads it without a lock.
  leap_seconds_ = cfg_leap_seconds();
  QZ_LOG_INFO("laser slam get leapsec success: leapsec = %d", leap_seconds_);
  if (!start_pipe(kLidarImuPipe, "lidar imu", &SensorInputs::read_imu) ||
      !start_pipe(kSlamRtcmPipe, "rtcm", &SensorInputs::read_gnss) ||
      !start_pipe(kSlamFpdPipe, "fpd", &SensorInputs::read_attitude) ||
      !start_pipe(kTimeDiffPipe, "rftime", &SensorInputs::read_time_difference)) {
    return false;
  }
  // Both inputs exist before the polling thread dereferences them. The first poll is done here,
  // ahead of that thread, so poll is never entered by two threads at once.
  for (int camera = 0; auto& image : images_) image.emplace(camera++, gate_).poll(false);
  threads_.push_back(start_thread("laser_image_shm", [this](std::stop_token stop) {
    while (sleep_unless_stopped(stop, kImagePollPeriod)) {
      // Polled even when images are not wanted, so that the last time stays current and an old
      // image is not taken for a new one when the gate opens.
      for (auto& image : images_) image->poll(with_images_ && gate_.is_open());
    }
  }));
  return true;
}

bool SensorInputs::start_pipe(const char* path, const char* name, Reader reader) {
  ipc_channel pipe;
  if (ipc_init(pipe, path, PipeMode::kNonBlocking) != kOk) {
    QZ_LOG_ERROR("laser slam %s ipc init failed", name);
    return false;
  }
  // The closure takes over the pipe, so it lives as long as its thread. Only the pointer to the
  // name is kept, so the name must outlive the thread, as the callers' literals do.
  threads_.emplace_back([this, name, reader, pipe = std::move(pipe)](std::stop_token stop) {
    set_thread_name(name);
    read_pipe(pipe, name, stop, std::bind_front(reader, this));
  });
  return true;
}

void SensorInputs::begin_project(const std::filesystem::path& sentence_file, bool with_images) {
  sentences_.open(sentence_file);
  with_images_ = with_images;
}

const char* SensorInputs::busy_with() const {
  const std::pair<bool, const char*> activities[] = {
      {gate_.is_busy(Input::kLidar), "Lidar发送"},
      {gate_.is_busy(Input::kImu), "IMU发送"},
      {gate_.is_busy(Input::kGnss), "RTCM发送"},
      {gate_.is_busy(Input::kAttitude), "FPD发送"},
      {gate_.is_busy(Input::kTimeDifference), "TimeDiff发送"},
      {images_[0]->is_busy(), "照片0发送"},
      {images_[1]->is_busy(), "照片1发送"},
      {sentences_.is_busy(), "RTCM存储"}};
  // The first busy entry wins, so the order of the list decides which activity is named.
  for (const auto& [busy, name] : activities) {
    if (busy) return name;
  }
  return nullptr;
}

void SensorInputs::read_imu(ByteView bytes) {
  // Records are cut whether or not the gate is open; skipping bytes here would lose the record
  // boundaries for the next project.
  imu_records_.feed(bytes, [this](const LIDAR_IMU_FIFO_STRUCT& record) {
    const ImuSample sample = sample_of(record, leap_seconds_);
    const bool pushed = gate_.pass(Input::kImu, [&](Solver& solver) { solver.push_imu(sample); });
    if (pushed && ++imu_samples_ % kImuSamplesPerLogLine == 0) {
      QZ_LOG_INFO("[SAMPLE]ImuReceive: imu_time = %lf", sample.time);
    }
  });
}

void SensorInputs::read_gnss(ByteView bytes) {
  const bool passed = gate_.pass(Input::kGnss, [&](Solver& solver) {
    for (const char byte : chars_of(bytes)) {
      if (!nmea_recv_frame(gnss_frame_, byte)) continue;
      const std::string_view sentence = gnss_frame_.sentence();
      if (nmea_tag_match(sentence, "RMC") || nmea_tag_match(sentence, "GGA")) {
        take_sentence(solver, sentence);
      }
    }
  });
  // The chunk was not parsed, so a sentence begun earlier has a gap. It is dropped rather than
  // joined to later bytes; read_attitude does the same.
  if (!passed) nmea_frame_init(gnss_frame_);
}

void SensorInputs::read_attitude(ByteView bytes) {
  const bool passed = gate_.pass(Input::kAttitude, [&](Solver& solver) {
    for (const char byte : chars_of(bytes)) {
      if (const auto sentence = attitude_parser_.feed(byte)) take_sentence(solver, *sentence);
    }
  });
  if (!passed) attitude_parser_.reset();
}

void SensorInputs::read_time_difference(ByteView bytes) {
  time_differences_.feed(bytes, [this](const TIME_DIFF_STRUCT& difference) {
    // The records are still consumed in real time, but no longer passed on.
    if (real_time_) return;
    gate_.pass(Input::kTimeDifference,
               [&](Solver& solver) { solver.push_time_difference(difference); });
  });
}

void SensorInputs::take_sentence(Solver& solver, std::string_view sentence) {
  solver.push_sentence(sentence);
  sentences_.add(sentence);
}

}  // namespace qz::laser
