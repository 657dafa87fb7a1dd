#include "libs/trajmap/io/las_file_io.h"

#include <json/json.h>

#include <algorithm>
#include <iostream>

#include "libs/file_io/output_file.h"
#include "libs/las/reader.h"
#include "libs/las/writer.h"
#include "libs/trajmap/core/log.h"
#include "libs/trajmap/core/wall_clock.h"

namespace SLAM {
namespace {

constexpr std::size_t kPointsPerCheckpoint = 100'000;

Eigen::AlignedBox3f boundsOf(const ColorCloud& cloud) {
  Eigen::AlignedBox3f bounds;
  for (const PointXYZIRTRGB& point : cloud) {
    if (point.getVector3fMap().allFinite()) bounds.extend(point.getVector3fMap());
  }
  return bounds;
}

// The low 16 bits of the whole part.
std::uint16_t toIntensity(float intensity) {
  return intensity >= 0 && intensity < 0x1p32f ? static_cast<std::uint32_t>(intensity) : 0;
}

}  // namespace

std::string LasFileIO::getFilename(int index, const std::string& folder) {
  return folder + (index == 0 ? "/Cloud" : "/Cloud_part" + std::to_string(index)) + ".las";
}

bool LasFileIO::writeLas(const std::string& folder, const ColorCloud& cloud) {
  currentProgress_ = lastReported_ = window_.start;
  const Eigen::AlignedBox3f bounds = boundsOf(cloud);
  const auto checkpoint = [&](std::size_t written) {
    advanceProgress(static_cast<double>(written) / cloud.size());
  };
  const std::optional<std::uint64_t> written =
      writeFile(getFilename(fileCount_, folder), cloud, bounds, Kind::Map, checkpoint);
  if (!written) return false;
  ++fileCount_;
  pointCount_ += *written;
  bounds_.extend(bounds);
  startTime_ = std::min(startTime_, cloud.front().time);
  endTime_ = std::max(endTime_, cloud.back().time);
  return true;
}

bool LasFileIO::writeSingleLas(const std::string& path, const ColorCloud& cloud) const {
  return writeFile(path, cloud, boundsOf(cloud), Kind::Preview, [](std::size_t) {}).has_value();
}

std::optional<std::uint64_t> LasFileIO::writeFile(
    const std::string& path, const ColorCloud& cloud, const Eigen::AlignedBox3f& bounds, Kind kind,
    const std::function<void(std::size_t)>& checkpoint) const {
  if (cloud.empty()) return std::nullopt;
  if (zipMode_ == LAZ) {
    SLAM_LOG_ERROR << "LAZ output is not supported: " << path;
    return std::nullopt;
  }
  const Eigen::Vector3f center = bounds.center();
  auto writer = las::Writer::create(path, {.has_color = colorMode_ != NO_COLOR},
                                    {center.x(), center.y(), center.z()});
  if (!writer) return std::nullopt;
  for (std::size_t i = 0; i < cloud.size(); ++i) {
    const PointXYZIRTRGB& point = cloud[i];
    const std::uint16_t intensity = toIntensity(point.intensity);
    writer->write({.position = {point.x, point.y, point.z},
                   .time = point.time,
                   .intensity = intensity,
                   .source_id = kind == Kind::Preview ? intensity : std::uint16_t{0},
                   .rgb = {point.r, point.g, point.b}});
    if (i % kPointsPerCheckpoint == 0) checkpoint(i);
  }
  if (!writer->finish()) return std::nullopt;
  return writer->point_count();
}

void LasFileIO::advanceProgress(double share) {
  currentProgress_ = window_.start + share * window_.span;
  const int percent = static_cast<int>(currentProgress_);
  if (percent < lastReported_ + 1) return;
  lastReported_ = currentProgress_;
  const double remaining = window_.timeBudget - (wallSeconds() - window_.timeReference);
  if (progressCallback_) {
    progressCallback_(percent, static_cast<int>(std::max(remaining, 0.0)), userData_);
  }
}

bool LasFileIO::writeCloudInfoJson(const std::string& folder, const std::string& version,
                                   double sampleSize, double planeArea) const {
  if (fileCount_ == 0) return true;
  Json::Value info;
  info["startTime"] = startTime_;
  info["endTime"] = endTime_;
  info["originLongitude"] = originLLH_[0];
  info["originLatitude"] = originLLH_[1];
  info["originHeight"] = originLLH_[2];
  info["minX"] = bounds_.min().x();
  info["minY"] = bounds_.min().y();
  info["minHeight"] = bounds_.min().z();
  info["maxX"] = bounds_.max().x();
  info["maxY"] = bounds_.max().y();
  info["maxHeight"] = bounds_.max().z();
  info["pointCount"] = Json::UInt64{pointCount_};
  info["planeArea"] = planeArea;
  info["surfaceArea"] = 0.0;
  info["algoVersion"] = version;
  info["pointColor"] = int{colorMode_};
  info["sampleSize"] = sampleSize;

  Json::StreamWriterBuilder style;
  style["indentation"] = "    ";
  const std::string path = folder + "/cloudInfo.json";
  if (file_io::replace_file(path, Json::writeString(style, info))) return true;
  SLAM_LOG_ERROR << "Failed to write " << path;
  return false;
}

bool LasFileIO::readLasXYZIRTRGB(const std::string& path, ColorCloud& cloud) {
  auto reader = las::Reader::open(path);
  if (!reader) {
    std::cerr << "Failed to open LAS file: " << path << std::endl;
    return false;
  }
  cloud.clear();
  cloud.reserve(reader->header().point_count);
  while (const auto stored = reader->read()) {
    PointXYZIRTRGB point;
    point.getVector3fMap() = Eigen::Vector3d(stored->position.data()).cast<float>();
    point.intensity = stored->intensity;
    point.time = stored->time;
    cloud.push_back(point);
  }
  return true;
}

}  // namespace SLAM
