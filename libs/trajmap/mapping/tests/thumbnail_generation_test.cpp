// The top-view thumbnail: thinning, cell heights and colours.
#include "libs/trajmap/mapping/thumbnail_generation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>

#include "libs/trajmap/mapping/tests/points.h"

namespace {

using test::at;

// A step of 15 over 31 points keeps indices 0, 15 and 30, so the rounded-up count is 3. The second
// call reuses the filled output to show that an empty input also resets what an earlier call left
// there.
TEST(ThumbnailGeneration, ThinsByAFixedStep) {
  SLAM::ColorCloud input;
  for (int i = 0; i < 31; ++i) input.push_back(at(static_cast<float>(i), 0, 0));
  SLAM::ColorCloud output;
  ThumbnailGeneration::fixStepDownsample(input, output, 15);
  ASSERT_EQ(output.size(), 3U);
  EXPECT_EQ(output[2].x, 30);
  ThumbnailGeneration::fixStepDownsample(SLAM::ColorCloud(), output, 15);
  EXPECT_TRUE(output.empty());
  EXPECT_EQ(output.width, 0U);
  EXPECT_EQ(output.height, 0U);
}

TEST(ThumbnailGeneration, TakesTheNinetiethPercentileOfACell) {
  SLAM::ColorCloud cloud;
  // These two points only set the extent: 10 / 0.5 + 1 gives 21 columns and 4 / 0.5 + 1 gives 9
  // rows. Each is alone in its cell, so neither adds a height.
  cloud.push_back(at(0, 0, 0));
  cloud.push_back(at(10, 4, 0));
  // Cell (row 4, column 10) gets the decimetre values 9 to 13. The rank is 0.9 * 5, cut to index
  // 4, which is 13. As the only cell with enough points it also sets both low and high.
  for (const float z : {0.95F, 1.05F, 1.15F, 1.25F, 1.35F}) cloud.push_back(at(5.2F, 2.2F, z));
  for (int i = 0; i < 4; ++i) cloud.push_back(at(1.2F, 1.2F, 3));  // too few
  ThumbnailGeneration::HeightMatrix heights;
  int low = -1;
  int high = -1;
  ThumbnailGeneration::pointCloudToMatrix(cloud, 0.5, 0.5, heights, low, high);
  EXPECT_EQ(heights.cols(), 21);
  EXPECT_EQ(heights.rows(), 9);
  EXPECT_EQ(heights(4, 10), 13);
  EXPECT_EQ(heights(2, 2), 0);
  EXPECT_EQ(low, 13);
  EXPECT_EQ(high, 13);
}

TEST(ThumbnailGeneration, ColoursLowBlueHighRedAndThickens) {
  ThumbnailGeneration::HeightMatrix heights = ThumbnailGeneration::HeightMatrix::Zero(3, 5);
  // The coloured cells stand two columns apart, so the 3 x 3 dilation mixes colours only in the
  // cells between them and the blue and red cells can be compared exactly.
  heights(1, 0) = 5;   // below low: blue
  heights(1, 2) = 50;  // above high: red
  heights(1, 4) = 20;
  std::filesystem::create_directories("/tmp/thumb");
  ThumbnailGeneration::matrixToImageMoreColor(heights, 10, 30, "/tmp/thumb/top.png");
  const cv::Mat picture = cv::imread("/tmp/thumb/top.png");
  ASSERT_EQ(picture.rows, 3);
  ASSERT_EQ(picture.cols, 5);
  EXPECT_EQ(picture.at<cv::Vec3b>(1, 0), cv::Vec3b(255, 0, 0));
  EXPECT_EQ(picture.at<cv::Vec3b>(1, 2), cv::Vec3b(0, 0, 255));
  // The black cell between blue and red takes both by the dilation.
  EXPECT_EQ(picture.at<cv::Vec3b>(1, 1), cv::Vec3b(255, 0, 255));

  ThumbnailGeneration::generateEmptyThumbnail("/tmp/thumb/empty.png");
  const cv::Mat empty = cv::imread("/tmp/thumb/empty.png");
  EXPECT_EQ(empty.rows, 256);
  // countNonZero takes one channel only, hence the reshape.
  EXPECT_EQ(cv::countNonZero(empty.reshape(1)), 0);

  ThumbnailGeneration generator;
  SLAM::ColorCloud none;
  generator.pushPointCloud(none);
  // With no points the matrix stays 0 x 0 and the image step returns before writing, yet the call
  // still reports true.
  EXPECT_TRUE(generator.generateThumbnail(0.5, 0.5, "/tmp/thumb/none.png"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/thumb/none.png"));
}

}  // namespace
