// Map generation from stored frames and their poses, judged against the scene.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "libs/las/reader.h"
#include "libs/trajmap/core/cloud_tools.h"
#include "libs/trajmap/io/binary_io.h"
#include "libs/trajmap/mapping/area_calculator.h"
#include "libs/trajmap/mapping/elevation_thumbnail.h"
#include "libs/trajmap/mapping/saving_run.h"
#include "sim/scene/places.h"
#include "sim/scene/slam/feed.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using Eigen::Vector3d;

constexpr int kStride = 6;
// A run of 150 frames therefore fills three files.
constexpr int kFramesPerFile = 50;

// Entry i of both lists comes from the same progress report.
struct Recorded {
  std::vector<int> percents;
  std::vector<int> seconds;
};

// `user` is the job's progressUser, which the fixture points at its own Recorded; any other type
// there would break the cast.
void onProgress(const int& percent, const int& seconds, void* user) {
  auto& recorded = *static_cast<Recorded*>(user);
  recorded.percents.push_back(percent);
  recorded.seconds.push_back(seconds);
}

class MapGeneration : public testing::Test {
 protected:
  // The members below are initialised before this body runs, so job_ already holds the folder
  // names. Clearing the whole run folder first keeps a map left by an earlier test from satisfying
  // the checks.
  MapGeneration() {
    fs::remove_all("/tmp/run");
    fs::create_directories(job_.binFolder);
    fs::create_directories(job_.saveMapFolder);
  }

  // Noise-free frames of the walk, stored as the run stores them, with their true poses.
  void record(int frames) {
    SLAM::BinaryIO writer;
    SLAM::BinaryIO::Frames batch;
    for (int i = 0; i < frames; ++i) {
      const double start = scene_.start_time() + i * sim::kFramePeriod;
      batch.push_back(std::make_shared<SLAM::ColorCloud>(
          cloudTools::toColorCloud(*sim::undistorted_cloud(scene_, start, kStride))));
      // The pose is the one at the frame's end, one period after its start. Frames and poses are
      // appended in step, so pose i belongs to frame i.
      job_.poses.push_back(sim::true_pose(scene_, start + sim::kFramePeriod));
      // The second condition writes the remainder: record(3) gives one file of three frames. With
      // 150 frames both conditions hold at the last one, which still writes a single batch and
      // leaves no empty one.
      if (std::ssize(batch) == kFramesPerFile || i + 1 == frames) {
        ASSERT_TRUE(writer.writeBinaryXYZIRTRGB(job_.binFolder, batch));
        batch.clear();
      }
    }
  }

  const sim::Scene scene_{sim::room(), {.still_seconds = 1, .noise = sim::Noise::none()}};
  Recorded recorded_;
  mapping::MapJob job_{.binFolder = "/tmp/run/temp",
                       .saveMapFolder = "/tmp/run/project/SLAM_DATA",
                       .samplingGrid = 0.05F,
                       .framePointNum = 5000,
                       .progressCallback = onProgress,
                       .progressUser = &recorded_};
};

TEST_F(MapGeneration, PutsEveryPointOnItsWallAndDescribesTheMap) {
  record(150);
  ASSERT_TRUE(mapping::saveMap(job_));

  auto reader = las::Reader::open(job_.saveMapFolder + "/Cloud.las");
  ASSERT_TRUE(reader);
  Eigen::AlignedBox3d bounds;
  std::size_t count = 0;
  double worst = 0;
  while (const auto point = reader->read()) {
    const Vector3d position(point->position.data());
    bounds.extend(position);
    // Only points 0, 11, 22 and so on are measured against the walls, to save time, while count
    // still advances for each point.
    if (count++ % 11 == 0) worst = std::max(worst, scene_.world().nearest(position).range);
  }
  RecordProperty("worst_distance", std::to_string(worst));
  EXPECT_GT(count, 100'000U);
  // Metres. So tight a limit is possible because the scene is simulated without noise.
  EXPECT_LT(worst, 0.002);

  Json::Value info;
  std::ifstream(job_.saveMapFolder + "/cloudInfo.json") >> info;
  EXPECT_EQ(info["pointCount"].asUInt64(), count);
  for (const auto& [key, value] : {std::pair{"minX", bounds.min().x()},
                                   {"minY", bounds.min().y()},
                                   {"minHeight", bounds.min().z()},
                                   {"maxX", bounds.max().x()},
                                   {"maxY", bounds.max().y()},
                                   {"maxHeight", bounds.max().z()}}) {
    EXPECT_NEAR(info[key].asDouble(), value, 0.001) << key;
  }
  // samplingGrid is a float, and 0.05F is about 0.0500000007 as a double, so an exact comparison
  // would fail.
  EXPECT_NEAR(info["sampleSize"].asDouble(), 0.05, 1e-6);
  EXPECT_GT(info["planeArea"].asDouble(), 50);
  EXPECT_NEAR(info["startTime"].asDouble(), scene_.start_time(), 0.2);
  for (const char* name : {"check_cloud.las", "thumbnail_meta.jpg"}) {
    EXPECT_TRUE(fs::exists(job_.saveMapFolder + "/" + name)) << name;
  }

  ASSERT_FALSE(recorded_.percents.empty());
  EXPECT_TRUE(std::ranges::is_sorted(recorded_.percents));
  // The first report is 5 % and the whole estimate, 13 ms per frame and 5 s; then it counts down.
  EXPECT_EQ(recorded_.percents.front(), 5);
  // The sum is 6.95, which the cast cuts to 6.
  EXPECT_EQ(recorded_.seconds.front(), static_cast<int>(0.013 * 150 + 5));
  // Equal neighbours pass, so several reports may show the same remaining time.
  EXPECT_TRUE(std::ranges::is_sorted(recorded_.seconds, std::greater{}));
}

TEST_F(MapGeneration, AbortsWithoutFramesOrPoses) {
  EXPECT_FALSE(mapping::saveMap(job_));  // neither
  job_.poses.push_back(sim::true_pose(scene_, scene_.start_time()));
  EXPECT_FALSE(mapping::saveMap(job_));  // no frame files
  job_.poses.clear();
  // record() stores poses along with the frame files, so they are cleared again below to leave
  // files without poses.
  record(3);
  job_.poses.clear();
  EXPECT_FALSE(mapping::saveMap(job_));  // no poses
}

TEST_F(MapGeneration, AbortsWhenTheMapDoesNotFitOnTheCard) {
  record(100);
  // The small disk covers the output folder alone; the frames were written to binFolder, outside
  // it, and stay readable.
  test::mount_small_disk(job_.saveMapFolder, 1'000'000);
  EXPECT_FALSE(mapping::saveMap(job_));
}

// 20 m east by 10 m north, rising northwards by `slope`.
SLAM::ColorCloud floorOf(double slope) {
  SLAM::ColorCloud floor;
  // A 4 cm grid of about 125,000 points, finer than the 5 cm pixels of the thumbnail test.
  for (double x = 0; x < 20; x += 0.04) {
    for (double y = 0; y < 10; y += 0.04) {
      PointXYZIRTRGB point;
      point.x = static_cast<float>(x);
      point.y = static_cast<float>(y);
      point.z = static_cast<float>(slope * y);
      floor.push_back(point);
    }
  }
  return floor;
}

TEST(ElevationThumbnail, HasNorthUpAndRedHigh) {
  const std::string path = "/tmp/thumbnail.jpg";
  // The longer side, 20 m, gets the 400 pixels, so a pixel is 5 cm and the 10 m side takes 200
  // rows. The floor climbs to about 3 m at its northern edge.
  MakeElevationThumbnailRGBA(floorOf(0.3), {.maxImageSide = 400}, path, nullptr);
  const cv::Mat image = cv::imread(path);  // as a viewer shows it
  ASSERT_EQ(image.cols, 400);
  ASSERT_EQ(image.rows, 200);
  // Row 0 is the top. With north up, rows 5 to 15 show the strip 25 to 75 cm from the northern
  // edge. OpenCV loads the channels as blue, green, red, so index 2 is red and index 0 blue.
  const cv::Scalar north = cv::mean(image.rowRange(5, 15));
  const cv::Scalar south = cv::mean(image.rowRange(185, 195));
  EXPECT_GT(north[2], north[0] + 100);  // red over blue
  EXPECT_GT(south[0], south[2] + 100);
}

TEST(AreaCalculator, MeasuresAFloor) {
  const SLAM::ColorCloud floor = floorOf(0);
  SLAM::PointCloudAreaCalculator calculator;
  calculator.add(floor);
  const double area = calculator.compute().keptArea;
  RecordProperty("area", std::to_string(area));
  // The outermost points lie at 19.96 m and 9.96 m, which already brings the spanned area down to
  // 198.8 m²; the margin is 3 %.
  EXPECT_NEAR(area, 200, 6);
}

}  // namespace
