/*
 * Decodes encoder samples and passes those with valid angles to the SLAM pipe, the recording file
 * and the photo trigger. The receiving side does this under mutex_, and only while recording_ is
 * set. The status handler, called once a tick, switches recording along with the file and counts
 * the ticks without data. A separate task drains the pipe and publishes the photo times.
 */
#include "services/qz_nav/encoder/encoder_stream.h"

#include <fstream>

#include "framework/bus/bus.h"
#include "framework/log/log.h"
#include "framework/util/clock.h"
#include "messages/events.h"
#include "services/qz_nav/state/tick.h"

namespace qz::nav {
namespace {

constexpr const char* kCalibrationPath = "/data/app/cfg/enc_calibration.txt";
constexpr std::size_t kFrameBytes = 35;
constexpr std::uint8_t kEncoderKind = 2;
constexpr std::size_t kFileRecordBytes = 20;

// The head takes a while to spin up.
constexpr unsigned kFirstDataTicks = 5 * kTicksPerSecond;
constexpr unsigned kDataLostTicks = kTicksPerSecond;

constexpr double kLargestStepDeg = 1.5;
constexpr double kLargestCorrectionDeg = 1.0;
constexpr double kShortestIntervalS = 0.0005;
constexpr double kLongestIntervalS = 0.004;

// Both 0 and 360 are accepted. NaN fails the comparisons and is refused.
bool is_angle(float degrees) { return degrees >= 0 && degrees <= 360; }

}  // namespace

// The file holds the start angle followed by the coefficients, separated by white space.
std::optional<EncoderCalibration> enc_calibration_value_load() {
  std::ifstream file(kCalibrationPath);
  if (!file) {
    QZ_LOG_WARN("enc calibration file [%s] not access", kCalibrationPath);
    return std::nullopt;
  }
  EncoderCalibration calibration;
  file >> calibration.start_deg;
  QZ_LOG_INFO("enc calibration dStartDeg: %5.10lf", calibration.start_deg);
  for (int index = 0; double& coefficient : calibration.coefficients) {
    file >> coefficient;
    QZ_LOG_INFO("enc calibration pParam[%d]: %5.10lf", index++, coefficient);
  }
  return calibration;
}

void EncoderStream::mcu_enc_cfg_load(const EncoderSettings& settings) {
  trigger_.enc_take_photo_angle_set(settings.take_photo_angle_deg);
  // Settings given here take precedence, since set_recording reads the calibration file only while
  // there is no calibration.
  calibration_ = settings.calibration;
  const auto& p = calibration_->coefficients;
  QZ_LOG_INFO("enc cfg load: [%5.10f, %5.10f, %5.10f, %5.10f, %5.10f, %5.10f, %5.10f, %5.10f]",
              calibration_->start_deg, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
  QZ_LOG_INFO("takePhotoAngle=%lf", settings.take_photo_angle_deg);
}

void EncoderStream::mcu_enc_link_enc_data_handler(ByteView payload) {
  const std::lock_guard lock(mutex_);
  if (!recording_ || payload.empty()) return;
  // One payload may carry several frames of 35 bytes. Of 80 bytes, two frames are used and the
  // last 10 are dropped, not kept for the next payload.
  for (; payload.size() >= kFrameBytes; payload = payload.subspan(kFrameBytes)) {
    enc_record_data_buffer(payload.first(kFrameBytes));
  }
  if (!work_normal_.exchange(true))
    QZ_LOG_WARN("#error-data# enc data continue @ %u", silent_ticks_);
  silent_ticks_ = 0;
  // The longer allowance for the spin-up ends with the first data; from here on one second of
  // silence counts as a loss.
  allowed_silent_ticks_ = kDataLostTicks;
}

void EncoderStream::enc_record_data_buffer(ByteView frame) {
  LittleEndianReader in(frame);
  if (in.read<std::uint8_t>() != kEncoderKind) return;
  in.skip(2);
  // Braced initialisers are evaluated from left to right, so the order of these fields is the
  // order of the bytes in the frame.
  Sample sample{.time = read_sample_time(in, state_.timed_type),
                .raw_deg = in.read<float>(),
                .offset_deg = in.read<float>()};
  // A refused sample never reaches check_continuity, so the next good one is compared with the
  // last good one.
  if (!is_angle(sample.raw_deg)) return QZ_LOG_ERROR("enc angle range error:%f", sample.raw_deg);
  if (!is_angle(sample.offset_deg)) {
    return QZ_LOG_ERROR("enc angelOffset range error:%f", sample.offset_deg);
  }
  // GPS time does not count leap seconds and runs ahead of Unix time by them, so they are taken
  // off after the shift between the epochs.
  sample.unix_time_s = sample.time.absolute_s() + kGpsEpochUnixSeconds - state_.leap_seconds;
  check_continuity(sample);
  if (trigger_.enc_angle_take_photo(sample.corrected_deg, sample.unix_time_s)) {
    photo_times_.add(sample.unix_time_s);
  }

  slam_pipe_.add(record_bytes(LIDAR_ENC_FIFO_STRUCT{sample.unix_time_s, sample.corrected_deg}));
  // The file keeps GPS time where the pipe gets Unix time. The week is at byte 0, the second at 4
  // and the angle at 12; bytes 16 to 19 stay zero.
  std::array<std::uint8_t, kFileRecordBytes> record{};
  store_le<std::uint32_t>(&record[0], sample.time.week);
  store_le<double>(&record[4], sample.time.second);
  store_le<float>(&record[12], sample.corrected_deg);
  file_.add(record);
}

void EncoderStream::check_continuity(const Sample& sample) {
  const Sample last = std::exchange(last_sample_, sample);
  // The first three samples of a recording are not judged. From the fourth on, findings are only
  // logged and the sample is still used.
  if (++samples_ < 4) return;
  if (angleBetween(last.raw_deg, sample.raw_deg) > kLargestStepDeg ||
      angleBetween(sample.corrected_deg, sample.raw_deg) > kLargestCorrectionDeg) {
    QZ_LOG_WARN("enc last raw %.6f, raw %.6f, offset %.6f, modified %.6f", last.raw_deg,
                sample.raw_deg, sample.offset_deg, sample.corrected_deg);
  }
  const double interval = sample.unix_time_s - last.unix_time_s;
  // Samples should be 0.5 to 4 ms apart. Time that runs backwards gives a negative interval and is
  // caught by the lower limit.
  if (interval > kLongestIntervalS || interval < kShortestIntervalS) {
    QZ_LOG_WARN("#error-data# enc gap %.4f - %.4f = %.4f", sample.unix_time_s, last.unix_time_s,
                interval);
  }
}

void EncoderStream::mcu_enc_link_data_status_handler() {
  // Called before the lock is taken, because set_recording locks mutex_ itself.
  file_.follow(state_, [this](bool open) { set_recording(open); });
  const std::lock_guard lock(mutex_);
  // The order matters: a tick counts only while recording and before a loss is noted, so a loss is
  // logged once until data returns.
  if (!recording_ || !work_normal_ || ++silent_ticks_ < allowed_silent_ticks_) return;
  QZ_LOG_ERROR("#error-data# enc data lost @ %u", std::exchange(silent_ticks_, 0));
  work_normal_ = false;
}

void EncoderStream::set_recording(bool recording) {
  // The file is read before the lock, so that slow storage does not hold up the receiving thread.
  if (recording && !calibration_) calibration_ = enc_calibration_value_load();
  const std::lock_guard lock(mutex_);
  recording_ = recording;
  samples_ = silent_ticks_ = 0;
  allowed_silent_ticks_ = kFirstDataTicks;
  trigger_.cancel_timed_photos();
}

// Photos are announced from here because a publication can wait, and the receiving thread must not.
void EncoderStream::mcu_enc_fifo_task() {
  slam_pipe_.drain();
  for (; const auto time = photo_times_.get(); photo_times_.remove()) {
    qz_platform_sal_publish(MSG_ID_ANGLE_TAKE_PHOTO, *time);
  }
}

}  // namespace qz::nav
