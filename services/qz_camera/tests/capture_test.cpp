#include <gtest/gtest.h>

#include <opencv2/core/mat.hpp>

#include "services/qz_camera/capture/factory_video.h"
#include "services/qz_camera/capture/pair_queue.h"
#include "services/qz_camera/capture/photo_selector.h"
#include "services/qz_camera/capture/stitch_path.h"

namespace qz::camera {
namespace {

std::vector<ImagePair> all_pairs(PairQueue& queue) {
  std::stop_source no_waiting;
  no_waiting.request_stop();
  std::vector<ImagePair> pairs;
  while (const auto pair = queue.take_pair(no_waiting.get_token())) pairs.push_back(*pair);
  return pairs;
}

TEST(PairQueue, PairsFramesThatAreAtMost50MillisecondsApart) {
  struct Case {
    double period, skew;
    std::size_t pairs;
    double skew_in_pairs;
  };
  // At 10 Hz a frame that is 0.06 s late is 0.04 s ahead of the other camera's next one.
  for (const auto& [period, skew, count, skew_in_pairs] : {Case{0.1, 0.04, 10, 0.04},
                                                           {0.1, -0.04, 10, -0.04},
                                                           {0.2, 0.06, 0, 0},
                                                           {0.1, 0.06, 9, -0.04}}) {
    PairQueue queue;
    for (int frame = 0; frame < 10; ++frame) {
      queue.push(0, {frame * period});
      queue.push(1, {frame * period + skew});
    }
    const std::vector<ImagePair> pairs = all_pairs(queue);
    EXPECT_EQ(pairs.size(), count) << skew;
    for (const ImagePair& pair : pairs)
      EXPECT_NEAR(pair[1].time - pair[0].time, skew_in_pairs, 1e-9);
  }
}

TEST(PairQueue, HoldsFiftyFramesWhileTheOtherCameraIsAway) {
  PairQueue queue;
  for (int frame = 0; frame < 60; ++frame) EXPECT_EQ(queue.push(0, {frame * 0.1}), frame < 50);
  queue.push(1, {0.5});
  queue.push(1, {5.0});
  const std::vector<ImagePair> pairs = all_pairs(queue);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_NEAR(pairs[0][0].time, 5.0, 1e-9);
}

// A letter for each of the next pairs: photo, mark, both or neither.
std::string choices(PhotoSelector& selector, int pairs) {
  std::string letters;
  while (pairs-- > 0) {
    const auto [photo, mark] = selector.select();
    letters += ".pmb"[photo + 2 * mark];
  }
  return letters;
}

TEST(PhotoSelector, FollowsTheIntervalOrTheTrigger) {
  PhotoSelector selector;
  selector.request_mark();
  selector.restart({0}, true);
  EXPECT_EQ(choices(selector, 11), ".........p.");
  selector.restart({2}, true);
  EXPECT_EQ(choices(selector, 10), "....p....p");
  selector.restart({2}, false);
  EXPECT_EQ(choices(selector, 5), "..p..");
  selector.request_mark();
  EXPECT_EQ(choices(selector, 2), "b.");
  selector.set_trigger_mode(true);
  selector.request_photo();
  selector.request_photo();
  EXPECT_EQ(choices(selector, 5), "p....");
}

TEST(FactoryVideo, CutsAPictureIntoNumberedDatagramsWithItsGpsTime) {
  const auto datagrams = factory_video_datagrams(Bytes(120'001, 7), 1'700'000'000.5, 18);
  ASSERT_EQ(datagrams.size(), 3u);
  EXPECT_EQ(datagrams[0].size(), 60'077u);
  const Bytes& last = datagrams[2];
  ASSERT_EQ(last.size(), 78u);
  EXPECT_EQ(Bytes(last.begin(), last.begin() + 12),
            (Bytes{'#', '#', '#', '#', 0x10, 3, 3, 63, 0, 1, 0, 7}));
  EXPECT_EQ(load_le<std::int32_t>(&last[12]), 2288);
  EXPECT_EQ(load_le<double>(&last[16]), 252818.5);
}

TEST(ImageRegion, AnImageThatDoesNotFitLeavesTheRegionAsItWas) {
  const ImageRegion region = map_image_region(0);
  write_image(*region, cv::Mat(2, 3, CV_8UC3, cv::Scalar(1, 2, 3)), 10);
  write_image(*region, cv::Mat(1, kImageMaxPixelBytes + 1, CV_8UC1, cv::Scalar(9)), 11);
  EXPECT_EQ(region->time, 10);
  EXPECT_EQ(region->blob_length, 30u);
  EXPECT_EQ(region->pixels[17], 3);
  write_image(*region, {}, 12);
  EXPECT_EQ(region->time, 12);
  EXPECT_EQ(region->blob_length, 0u);
}

}  // namespace
}  // namespace qz::camera
