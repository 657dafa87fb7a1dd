/*
 * Checks the two input filters on their own: the parser that picks $GPFPD sentences out of a byte
 * stream, and the conversion that accepts a shared image only if its header is consistent.
 */
#include <gtest/gtest.h>

#include <opencv2/core/mat.hpp>

#include "services/qz_slam/inputs/fpd_parser.h"
#include "services/qz_slam/inputs/image_input.h"

namespace qz::laser {
namespace {

TEST(FpdParser, FindsWholeSentencesThatFit) {
  const std::string good = "$GPFPD,1*00\r\n";
  // With 6 characters before and 2 after, 120 digits make 128 bytes, the longest sentence
  // accepted; one digit more is dropped whole.
  const std::string longest = "$GPFPD" + std::string(120, '0') + "\r\n";
  const std::string too_long = "$GPFPD" + std::string(121, '0') + "\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {"x$" + good + good, good + good},
      {"$GPFXD,1\r\n$GPFPD,cut" + good, good},
      {"$GPFPD,1\rx\n" + good, good},
      {longest + too_long + good, longest + good},
      {"$GPFPD" + std::string(500, '0') + "\r\n", ""}};
  for (const auto& [stream, expected] : cases) {
    FpdParser parser;
    std::string found;
    for (const char byte : stream) found += parser.feed(byte).value_or("");
    EXPECT_EQ(found, expected);
  }
}

TEST(ImageInput, TakesOnlyImagesWhoseHeaderAgreesWithTheirRegion) {
  struct Case {
    int rows, cols, type;
    std::uint32_t blob_length;
    bool valid;
  };
  const auto region = std::make_unique<laserSlamImage>();
  // The length must be rows * columns * channels + 12, as 4 * 5 * 3 + 12 = 72, and at most
  // 0x400000. Some cases pass a careless check: -4 * -5 is also 20, and 65536 * 65536 wraps to 0
  // in 32 bits, leaving just the 12.
  for (const Case& c : {Case{4, 5, CV_8UC3, 72, true},
                        {1, 0x400000 - 12, CV_8UC1, 0x400000, true},
                        {4, 5, CV_8UC3, 71, false},
                        {-4, -5, CV_8UC3, 72, false},
                        {0, 0, CV_8UC1, 12, false},
                        {4, 5, CV_8UC3 + 4096, 72, false},
                        {4, 5, -1, 72, false},
                        {2048, 2048, CV_8UC1, 0x40000c, false},
                        {65536, 65536, CV_8UC1, 12, false}}) {
    region->rows = c.rows;
    region->cols = c.cols;
    region->type = c.type;
    region->blob_length = c.blob_length;
    EXPECT_EQ(!laser_slam_image_to_mat(*region).empty(), c.valid) << c.rows << ' ' << c.type;
  }
}

}  // namespace
}  // namespace qz::laser
