/*
 * Maps a job's frames in one pass and writes the results. Frames and poses are paired only by
 * order: a cursor takes the next pose for each frame and carries on across files until the poses
 * run out. Every placed frame joins a chunk, which goes to disk and is dropped when its stretch of
 * the trajectory ends or it reaches the point limit. With a sampling grid set, each chunk first
 * leaves a sample in the check cloud, the source of the previews and the summary's area. Failures
 * collect in one flag instead of stopping the run.
 */
#include "libs/trajmap/mapping/saving_run.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <sstream>
#include <utility>

#include "libs/trajmap/core/log.h"
#include "libs/trajmap/core/version.h"
#include "libs/trajmap/core/wall_clock.h"
#include "libs/trajmap/io/binary_io.h"
#include "libs/trajmap/io/las_file_io.h"
#include "libs/trajmap/mapping/area_calculator.h"
#include "libs/trajmap/mapping/elevation_thumbnail.h"
#include "libs/trajmap/mapping/frame_thinning.h"
#include "libs/trajmap/mapping/map_origin.h"
#include "libs/trajmap/mapping/map_progress.h"
#include "libs/trajmap/mapping/memory_report.h"
#include "libs/trajmap/mapping/trajectory_files.h"

namespace mapping {
namespace {

using SLAM::ColorCloud;
using SLAM::LasFileIO;
using SLAM::wallSeconds;

constexpr std::size_t kLongRunPoses = 3600;  // from here on the frames share the map's budget
// Compared with the distance between consecutive pose translations, so it is in the poses' length
// unit.
constexpr double kStandingStep = 0.01;
constexpr std::size_t kStandingFramePoints = 100;
// Share of a chunk drawn for the check cloud when the budget rounds down to no points per pose.
constexpr double kFallbackCheckShare = 0.05;
constexpr double kClosingSeconds = 0.1;

constexpr ElevationRenderOptions kThumbnailOptions{.maxImageSide = 2048,
                                                   .baseAlpha = 0.85F,
                                                   .densityGamma = 0.6F,
                                                   .drawGrid = false,
                                                   .gridStep = 6,
                                                   .hillshadeStrength = 0.12F};

struct Statistics {
  std::size_t binTotal = 0;  // points read, thinned and placed
  std::size_t dsTotal = 0;
  std::size_t mapTotal = 0;
  // Counts whole files as read, including frames left over once the poses have run out.
  std::size_t processedScans = 0;
  std::size_t staticFrames = 0;
};

struct Timings {
  double start = 0;
  std::vector<double> marks;  // the start, then the ends of trajectories, each file and the run
  double loadBin = 0;
  double transform = 0;
  double chunkTransform = 0;  // since the last map file
  double denoise = 0;
  double saveLas = 0;
};

void logStatistics(const Statistics& counts) {
  const double ratio =
      counts.binTotal > 0 ? static_cast<double>(counts.dsTotal) / counts.binTotal : 0;
  std::ostringstream line;
  line << "GenerateMap point statistics: bin_total_points=" << counts.binTotal
       << ", downsampled_total_points=" << counts.dsTotal << ", downsample_ratio=" << ratio
       << ", processed_scans=" << counts.processedScans
       << ", static_frames=" << counts.staticFrames;
  SLAM_LOG_INFO << line.view();
  std::cout << line.view() << std::endl;
}

// Needs at least two marks, as marks[1] is the end of the trajectory stage. With two files there
// are five marks, and the four gaps are labelled pose, bin, bin, last.
void logTimings(const Timings& timings) {
  const std::vector<double>& marks = timings.marks;
  std::string stages;
  for (std::size_t i = 0; i + 1 < marks.size(); ++i) {
    stages += i == 0 ? " pose " : i + 2 < marks.size() ? ",bin " : ",last ";
    stages += std::to_string(marks[i + 1] - marks[i]);
  }
  SLAM_LOG_INFO << "GenerateMap saveMap time: " << stages;
  SLAM_LOG_INFO << "GenerateMap saveMap done.";
  // Only the first element names std::pair: the list's type is deduced from it, and the braced
  // ones convert to it.
  for (const auto& [stage, seconds] : {std::pair{"GenerateMap all", wallSeconds() - timings.start},
                                       {"SaveTraj", marks[1] - timings.start},
                                       {"Load Bin", timings.loadBin},
                                       {"Transform", timings.transform},
                                       {"Denoising", timings.denoise},
                                       {"Save Las", timings.saveLas}}) {
    SLAM_LOG_INFO << stage << " time consumption: " << seconds << "s.";
  }
}

class SavingRun {
 public:
  // Below 3600 poses each frame gets the job's own point number. From there on it is the budget
  // divided by the poses, rounded down: 36,000,000 points over 7,200 poses give 5,000 a frame. The
  // first mark is taken here, later than startTime, so the search for the files counts in
  // "SaveTraj" and "GenerateMap all" but not in the "pose" stage.
  SavingRun(const MapJob& job, std::size_t frameCount, double startTime)
      : job_(job),
        scanPointsNum_(job.poses.size() < kLongRunPoses ? job.framePointNumOrDefault()
                                                        : job.mapPointBudget / job.poses.size()),
        progress_(job.progressCallback, job.progressUser, frameCount, job.poses.size()),
        lasFileIO_(LasFileIO::LAS, LasFileIO::COLOR, LasFileIO::POINT_TIME, job.progressCallback,
                   job.progressUser),
        timings_{.start = startTime, .marks = {wallSeconds()}} {}

  bool run(const std::vector<std::string>& files);

 private:
  void addFile(int fileIndex, const std::string& path);
  void addFrame(const ColorCloud& scan, FramesInHand inHand);
  void startChunk();
  void closeChunkIfDue(int indexInFile);
  void saveOneMapLas();
  void drawCheckPoints();
  void savePreviews() const;
  void saveSummary();

  bool posesLeft() const { return nextPose_ < job_.poses.size(); }
  void logMemory(const char* stage, const FramesInHand& inHand = {}) const {
    logGenerateMapMemory(stage, chunk_, checkCloud_, inHand);
  }

  // Held by reference, so the job must outlive the run.
  const MapJob& job_;
  const std::size_t scanPointsNum_;
  MapProgress progress_;
  LasFileIO lasFileIO_;
  SLAM::BinaryIO frameReader_;

  // The pose for the next frame. It is not reset between files, which keeps the pairing by order
  // intact.
  std::size_t nextPose_ = 0;
  std::size_t partEnd_ = 0;
  // Zero means that the next frame must open a chunk; it also scales that chunk's share of the
  // check points.
  std::size_t framesSinceLas_ = 0;
  ColorCloud chunk_;
  ColorCloud checkCloud_;  // a thin copy of the whole map

  bool complete_ = true;
  Statistics statistics_;
  Timings timings_;
};

// Needs at least one pose, for back() here and for the divisions by the pose count; saveMap checks
// this.
bool SavingRun::run(const std::vector<std::string>& files) {
  SLAM_LOG_INFO << "reSetTime： " << job_.poses.back().index;
  // The &= always makes the call and can only turn the flag from true to false; a short-circuiting
  // && could skip the output.
  complete_ &= saveTrajectoryFiles(job_);
  timings_.marks.push_back(wallSeconds());

  SLAM_LOG_INFO << "Poses size: " << job_.poses.size()
                << ", Average scan points num: " << scanPointsNum_;
  SLAM_LOG_INFO << "PCD FILE SIZE: " << files.size();
  for (int i = 0; i < std::ssize(files); ++i) {
    // Files past the last pose are not read but still get a mark, so the timing line keeps one
    // "bin" entry per file.
    if (posesLeft()) addFile(i, files[i]);
    timings_.marks.push_back(wallSeconds());
  }
  // The frames may run out before the part's last pose, which leaves a chunk that closeChunkIfDue
  // never closed.
  if (!chunk_.empty()) saveOneMapLas();
  logStatistics(statistics_);

  if (checkCloud_.size() > 1) savePreviews();
  saveSummary();
  timings_.marks.push_back(wallSeconds() + kClosingSeconds);
  logTimings(timings_);
  return complete_;
}

void SavingRun::addFile(int fileIndex, const std::string& path) {
  logMemory("before_read_bin", {fileIndex});
  const double start = wallSeconds();
  SLAM::BinaryIO::Frames frames;
  // A failed read only marks the run incomplete; whatever frames the reader did deliver are still
  // mapped below.
  if (!frameReader_.readBinaryXYZIRTRGB(path, frames)) {
    SLAM_LOG_ERROR << "GenerateMap Damaged frame file " << path;
    complete_ = false;
  }
  const double seconds = wallSeconds() - start;
  logMemory("after_read_bin", {.fileIndex = fileIndex, .file = frames});
  SLAM_LOG_INFO << "Load bin_" << fileIndex << " file, Time consumption: " << seconds << "s.";
  timings_.loadBin += seconds;

  for (int i = 0; i < std::ssize(frames) && posesLeft(); ++i) {
    if (framesSinceLas_ == 0) startChunk();
    addFrame(*frames[i], {fileIndex, i, frames});
    // Lets go of the raw frame as soon as its points are in the chunk, so that the file's frames
    // are not all held while the chunk grows.
    frames[i].reset();
    closeChunkIfDue(i);
  }
  statistics_.processedScans += frames.size();
  frames.clear();
  logMemory("after_clear_scans", {fileIndex});
}

// Room for all that the chunk can get: growing it would need two or three times its memory.
void SavingRun::startChunk() {
  // Counted from the next pose, so a chunk that the point limit cut short is followed by one for
  // the rest of the trajectory.
  partEnd_ = nextPose_ + partLength(std::span(job_.poses).subspan(nextPose_));
  // A standing frame may take 100 points even where the usual number per frame is lower.
  const std::size_t framePoints = std::max(scanPointsNum_, kStandingFramePoints);
  // The limit is tested after each append, so a chunk can pass it by one frame at most. At 20,000
  // points a frame and a limit of 10,000,000, 300 poses reserve 6,000,000 points, while 1,000
  // poses are capped at 10,020,000.
  chunk_.reserve(
      std::min((partEnd_ - nextPose_) * framePoints, job_.chunkPointLimit + framePoints));
}

void SavingRun::addFrame(const ColorCloud& scan, FramesInHand inHand) {
  const double start = wallSeconds();
  // Must be read before the cursor advances on the next line. The first pose is compared with
  // itself, so its frame counts as standing.
  const SLAM::Rigid3<double>& previous = job_.poses[nextPose_ > 0 ? nextPose_ - 1 : 0].pose;
  const SLAM::Rigid3<double>& pose = job_.poses[nextPose_++].pose;
  // Measured from the previous pose, not from where the standstill began: a steady creep of 0.009
  // per frame counts as standing throughout.
  const bool standing = (pose.translation - previous.translation).norm() < kStandingStep;
  const ColorCloud thinned =
      subsampleCloudRandomly(scan, standing ? kStandingFramePoints : scanPointsNum_);
  const ColorCloud placed = placeInMap(thinned, pose);
  timings_.chunkTransform += wallSeconds() - start;

  inHand.read = scan.size();
  inHand.thinned = thinned.size();
  inHand.placed = placed.size();
  statistics_.binTotal += inHand.read;
  statistics_.dsTotal += inHand.thinned;
  statistics_.mapTotal += inHand.placed;
  statistics_.staticFrames += standing;

  logMemory("before_append_points_save", inHand);
  chunk_ += placed;
  logMemory("after_append_points_save", inHand);
  ++framesSinceLas_;
  progress_.frameDone();
}

// Runs after addFrame has advanced the cursor, so equality with partEnd_ means that the part's
// last pose is already placed.
void SavingRun::closeChunkIfDue(int indexInFile) {
  if (nextPose_ == partEnd_) {
    SLAM_LOG_INFO << "MapNum++: " << job_.poses[nextPose_ - 1].index + 1L
                  << " i: -1 chunkidx: " << indexInFile;
  } else if (chunk_.size() < job_.chunkPointLimit) {
    return;
  }
  SLAM_LOG_INFO << "Transform 1000w points, Current map points size: " << statistics_.mapTotal
                << ", Time consumption : " << timings_.chunkTransform << "s.";
  saveOneMapLas();
}

// The order matters: the check points are drawn from the chunk before it is dropped at the end.
void SavingRun::saveOneMapLas() {
  logMemory("save_las_entry");
  const double start = wallSeconds();
  if (job_.samplingGrid) drawCheckPoints();

  const double writeStart = wallSeconds();
  logMemory("before_write_las");
  // Without a positive framePointNum no map file is written, yet the chunk has still fed the check
  // cloud.
  if (job_.framePointNum > 0 && !chunk_.empty()) {
    progress_.lendTo(lasFileIO_);
    if (!lasFileIO_.writeLas(job_.saveMapFolder, chunk_)) {
      SLAM_LOG_ERROR << "GenerateMap Failed to write " << chunk_.size() << " points of the map to "
                     << job_.saveMapFolder;
      complete_ = false;
    }
    // Also reached after a failed write, so every loan of the progress is ended.
    progress_.takeBackFrom(lasFileIO_);
  }
  const double end = wallSeconds();
  logMemory("after_write_las_before_clear");
  SLAM_LOG_INFO << "Write las done, Time consumption: " << end - writeStart << "s.";
  // Includes drawing the check points, unlike the saveLas total below, which covers the write
  // alone.
  progress_.setLastLasSeconds(end - start);
  timings_.saveLas += end - writeStart;
  timings_.transform += std::exchange(timings_.chunkTransform, 0);

  // A fresh cloud gives the reserved memory back; clear() would keep the capacity.
  chunk_ = ColorCloud();
  framesSinceLas_ = 0;
  logMemory("after_clear_points_save");
}

void SavingRun::drawCheckPoints() {
  const double start = wallSeconds();
  // The division comes first and rounds down. A budget of 2,000,000 over 4,000 poses is 500 a
  // pose, so a chunk of 300 frames gives 150,000 points. A budget below the pose count gives 0,
  // and 5% of the chunk is drawn instead: 2,000 of 40,000 points.
  std::size_t count = job_.checkPointBudget / job_.poses.size() * framesSinceLas_;
  if (count == 0) count = static_cast<std::size_t>(kFallbackCheckShare * chunk_.size());
  ColorCloud drawn = subsampleCloudRandomly(chunk_, count);
  // Most maps have one large chunk, the first: its share is not copied while memory is tightest.
  if (checkCloud_.empty()) {
    checkCloud_ = std::move(drawn);
  } else {
    checkCloud_ += drawn;
  }
  logMemory("after_append_points_view");
  const double seconds = wallSeconds() - start;
  SLAM_LOG_INFO << "Denoise done, Time consumption: " << seconds << "s.";
  timings_.denoise += seconds;
}

// Being const, it cannot touch complete_: a check cloud that fails to save is only a warning.
void SavingRun::savePreviews() const {
  const double start = wallSeconds();
  if (!lasFileIO_.writeSingleLas(job_.saveMapFolder + "/check_cloud.las", checkCloud_)) {
    SLAM_LOG_WARNING << "Check_Cloud Save Error !";
  }
  const double saved = wallSeconds();
  SLAM_LOG_INFO << "Check_Cloud Save Done, Time consumption: " << saved - start << "s.";
  MakeElevationThumbnailRGBA(checkCloud_, kThumbnailOptions,
                             job_.saveMapFolder + "/thumbnail_meta.jpg", nullptr);
  SLAM_LOG_INFO << "Generate thumbnail.jpg Done, Time consumption: " << wallSeconds() - saved
                << "s.";
}

// The area comes from the thin check cloud, not the full map, so without a sampling grid it is
// computed from no points. The origin is set before the JSON is written, and a missing grid is
// passed as NaN.
void SavingRun::saveSummary() {
  SLAM::PointCloudAreaCalculator areaCalculator;
  areaCalculator.add(checkCloud_);
  lasFileIO_.setOriginLLH(loadOriginGGAPose(job_.saveMapFolder));
  complete_ &= lasFileIO_.writeCloudInfoJson(
      job_.saveMapFolder, SLAM::kSolverVersion,
      job_.samplingGrid.value_or(std::numeric_limits<float>::quiet_NaN()),
      areaCalculator.compute().keptArea);
}

}  // namespace

bool saveMap(const MapJob& job) {
  const double start = wallSeconds();
  SLAM_LOG_INFO << "GenerateMap saveMap strat.";
  if (job.poses.empty()) {
    SLAM_LOG_ERROR << "GenerateMap No poses to save.";
    return false;
  }
  std::vector<std::string> files;
  const int frameCount = SLAM::BinaryIO::FindBinaryFiles(job.binFolder, files);
  // Past this test the count is positive, so its conversion to std::size_t for SavingRun cannot
  // wrap.
  if (frameCount < 1) {
    SLAM_LOG_ERROR << "GenerateMap No binary files to save.";
    return false;
  }
  return SavingRun(job, frameCount, start).run(files);
}

}  // namespace mapping
