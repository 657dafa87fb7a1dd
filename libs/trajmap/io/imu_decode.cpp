#include "libs/trajmap/io/imu_decode.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "libs/file_io/little_endian.h"
#include "libs/trajmap/core/angles.h"
#include "libs/trajmap/io/gps_time.h"

namespace SLAM {
namespace {

using file_io::load;

constexpr std::size_t kDeltaThetaAt = 17, kDeltaVelocityAt = 21, kRateAt = 25, kGyroScaleAt = 33,
                      kAccelScaleAt = 41, kTimeTagBiasAt = 57, kHeaderSize = 512;
constexpr std::size_t kGyroAt = 8, kAccelAt = 20, kRecordSize = 32;

struct Header {
  double gyroPerCount;   // rad/s
  double accelPerCount;  // m/s²
  double timeTagBias;    // seconds
};

Header parseHeader(const char* bytes) {
  // Counts may be increments over one sample.
  const auto perSecond = [&](std::size_t flagAt) {
    return load<std::int32_t>(bytes, flagAt) != 0 ? load<double>(bytes, kRateAt) : 1.0;
  };
  return {toRadians(load<double>(bytes, kGyroScaleAt)) * perSecond(kDeltaThetaAt),
          load<double>(bytes, kAccelScaleAt) * perSecond(kDeltaVelocityAt),
          load<double>(bytes, kTimeTagBiasAt) / 1000};
}

Eigen::Vector3d counts(const char* record, std::size_t offset) {
  const auto [x, y, z] = load<std::array<std::int32_t, 3>>(record, offset);
  return Eigen::Vector3i(x, y, z).cast<double>();
}

// The name's time zone does not matter: half a week is near enough.
double roughTimeOf(const std::filesystem::path& path) {
  std::tm date{};
  if (::strptime(path.filename().c_str(), "%Y%m%d_%H%M%S", &date)) return ::timegm(&date);
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mtime;
}

}  // namespace

std::deque<IMUData> IMUDecode::imrDecoder(const std::string& path,
                                          std::optional<double> nearTime) const {
  std::ifstream file(path, std::ios::binary);
  if (!file) std::cerr << "Failed to open file: " << path << std::endl;
  char headerBytes[kHeaderSize];
  if (!file.read(headerBytes, kHeaderSize)) return {};
  const Header header = parseHeader(headerBytes);
  const double near = nearTime ? *nearTime : roughTimeOf(path);

  std::deque<IMUData> samples;
  for (char record[kRecordSize]; file.read(record, kRecordSize);) {
    const double ofWeek = load<double>(record, 0) - header.timeTagBias;
    const double week = std::round((near - kGpsToUnixSeconds - ofWeek) / kSecondsPerWeek);
    const IMUData sample{week * kSecondsPerWeek + kGpsToUnixSeconds + ofWeek,
                         counts(record, kAccelAt) * header.accelPerCount,
                         counts(record, kGyroAt) * header.gyroPerCount};
    if (std::isfinite(sample.time) && sample.acc.allFinite() && sample.gyr.allFinite()) {
      samples.push_back(sample);
    }
  }
  if (!std::ranges::is_sorted(samples, {}, &IMUData::time)) {
    std::ranges::stable_sort(samples, {}, &IMUData::time);
  }
  return samples;
}

}  // namespace SLAM
