#include "libs/trajmap/io/gnss_data_solver.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "libs/trajmap/core/file_lookup.h"
#include "libs/trajmap/io/gps_time.h"
#include "libs/trajmap/io/rtk_protocol.h"
#include "libs/trajmap/io/text.h"

namespace SLAM {
namespace {

constexpr std::size_t kMaxSentenceLength = 257;  // with its line end
constexpr std::size_t kMaxPosTLineLength = 1279;
constexpr int kHdop = 2;

RTKPoseData toRecord(const NMEA::RTKProtocol::Fix& fix) {
  RTKPoseData record{.time = fix.time,
                     .solutionType = fix.quality,
                     .latitude = fix.latitude,
                     .longitude = fix.longitude,
                     .height = fix.height};
  record.dop[kHdop] = static_cast<float>(fix.hdop);
  return record;
}

std::optional<std::vector<std::string>> nextPosTFields(std::istream& file) {
  std::string line;
  if (!std::getline(file, line) || line.size() > kMaxPosTLineLength) {
    file.setstate(std::ios::failbit);
    return std::nullopt;
  }
  if (line.ends_with('\r')) line.pop_back();
  return split(line, ' ');
}

std::optional<RTKPoseData> parsePosT(const std::vector<std::string>& fields) {
  constexpr std::size_t kStatusField = 11, kDopField = 13;
  if (fields.size() <= kDopField) return std::nullopt;
  const auto time = parseNumber(fields[0]), latitude = parseNumber(fields[1]),
             longitude = parseNumber(fields[2]), height = parseNumber(fields[3]),
             dop = parseNumber(fields[kDopField]);
  if (!time || !latitude || !longitude || !height || !dop) return std::nullopt;
  RTKPoseData record = toRecord({.time = *time,
                                 .latitude = *latitude,
                                 .longitude = *longitude,
                                 .height = *height,
                                 .hdop = *dop});
  if (fields[kStatusField] == "Fixed") record.solutionType = kRtkFixed;
  if (fields[kStatusField] == "Float") record.solutionType = kRtkFloat;
  return record;
}

// A line such as "realTime: 2300 100.5", as seconds of GPS time.
std::optional<double> parseGpsTime(const std::string& line) {
  std::string label;
  unsigned week = 0;
  double seconds = 0;
  if (!(std::istringstream(line) >> label >> week >> seconds)) return std::nullopt;
  return week * kSecondsPerWeek + seconds;
}

bool isReadyMark(const std::string& line) {
  std::string label, word;
  return std::istringstream(line) >> label >> word && word == "ready";
}

}  // namespace

TimeDiffFile readTimeDiffs(std::istream& file) {
  TimeDiffFile diffs;
  for (std::string line; std::getline(file, line);) {
    if (const auto real = parseGpsTime(line)) {
      const auto fake = std::getline(file, line) ? parseGpsTime(line) : std::nullopt;
      if (!fake) continue;
      ++diffs.records;
      if (*real != 0) diffs.pairs.push_back({*real + kGpsToUnixSeconds, *fake - *real});
    } else if (isReadyMark(line)) {
      diffs.readyIndex = diffs.pairs.size();
      // The device ran on real time from the start.
      if (diffs.records == 0) break;
    }
  }
  return diffs;
}

bool GNSSDataSolver::loadFileGGA() {
  if (!std::ifstream(gnssFilePath_)) return false;
  const std::string bytes = readWholeFile(gnssFilePath_);
  NMEA::RTKProtocol protocol;
  for (std::size_t at = bytes.find("$G"); at != bytes.npos; at = bytes.find("$G", at + 1)) {
    const std::string_view window = std::string_view(bytes).substr(at, kMaxSentenceLength);
    const std::size_t end = window.find("\r\n");
    if (end != window.npos && protocol.selectRTKProtocol(window.substr(0, end + 2)) == 0) {
      records_.push_back(toRecord(protocol.fix()));
    }
  }
  return true;
}

bool GNSSDataSolver::loadFilePosT() {
  std::ifstream file(gnssFilePath_);
  if (!file) {
    std::cout << "Error to open " << gnssFilePath_ << std::endl;
    return false;
  }
  records_.clear();
  while (const auto fields = nextPosTFields(file)) {
    if (!fields->empty() && fields->front() == "UTCTime") break;
  }
  nextPosTFields(file);  // the units
  while (const auto fields = nextPosTFields(file)) {
    if (const auto record = parsePosT(*fields)) records_.push_back(*record);
  }
  return true;
}

void GNSSDataSolver::setDiffTimeToFake() {
  if (diffFilePath_.empty()) return;
  std::ifstream file(diffFilePath_);
  if (!file) {
    std::cerr << "Failed to open file: " << diffFilePath_ << std::endl;
    return;
  }
  TimeDiffFile diffs = readTimeDiffs(file);
  std::vector<TimeDiff>& pairs = diffs.pairs;
  const std::size_t readyIndex = diffs.readyIndex;
  if (pairs.empty()) return;
  if (readyIndex > 0 && readyIndex + 1 >= pairs.size()) {
    records_.clear();
    return;
  }
  pairs.erase(pairs.begin(), pairs.begin() + readyIndex);

  std::ranges::stable_sort(pairs, {}, &TimeDiff::realTime);
  std::ranges::stable_sort(records_, {}, &RTKPoseData::time);
  records_.erase(records_.begin(), std::ranges::lower_bound(records_, pairs.front().realTime, {},
                                                            &RTKPoseData::time));
  for (RTKPoseData& record : records_) {
    const auto later = std::ranges::upper_bound(pairs, record.time, {}, &TimeDiff::realTime);
    record.time += std::prev(later)->offset;
  }
}

}  // namespace SLAM
