/*
 * Checks what happens to loops and candidates around the search itself: which loops of a revisit
 * stay valid, which candidates are worth testing, and how loops are written to and read from the
 * result file. The inputs are small tables, and the expected values spell out the rules.
 */
#include <gmock/gmock.h>

#include "libs/trajmap/loop/loop_clustering.h"
#include "libs/trajmap/loop/loop_result_file.h"
#include "libs/trajmap/loop/visits.h"
#include "tests/support/files.h"

namespace SLAM {
namespace {

using testing::ElementsAre;
using testing::Field;

// A lower score is a better fit.
RelaTrans loop(std::uint64_t cur, std::uint64_t match, double score) {
  return {.frame_index_cur = cur, .frame_index_match = match, .score = score};
}

// Loops `spacing` frames apart, each fitting better than the one before.
std::vector<RelaTrans> series(int count, int spacing) {
  std::vector<RelaTrans> loops;
  for (int i = 0; i < count; ++i) loops.push_back(loop(1000 + i * spacing, 0, 0.9 - 0.01 * i));
  return loops;
}

TEST(LoopClustering, KeepsTheBestFewOfEachRevisit) {
  // Each digit is one loop's valid flag after the call. Of four loops 40 frames apart the best two
  // stay, of ten the best three. At 15 frames apart the direct neighbours of a kept loop are
  // dropped, and at 4 only the best is left.
  const std::pair<std::vector<RelaTrans>, std::string> cases[] = {
      {{loop(100, 0, 0.8), loop(201, 0, 1.0), loop(900, 0, 0.99)}, "101"},
      {{loop(100, 0, 1.5), loop(200, 0, 1.2)}, "01"},
      {{loop(530, 125, 0.1), loop(523, 120, 0.1)}, "01"},
      {series(3, 40), "001"},
      {series(4, 40), "0011"},
      {series(10, 40), "0000000111"},
      {series(7, 15), "0010101"},
      {series(7, 4), "0000001"},
  };
  // Copies each case, because the table is const and the call marks the loops in place.
  for (auto [loops, expected] : cases) {
    nonMaximalSuppressionSort(loops);
    std::string valid;
    for (const RelaTrans& each : loops) valid += std::to_string(each.valid);
    EXPECT_EQ(valid, expected);
  }
}

TEST(LoopCandidates, AreTheNearestOfEachVisit) {
  const auto keyframes = [](auto... numbers) {
    return ElementsAre(Field(&LoopCandidate::keyframe, numbers)...);
  };
  // The middle numbers separate the visits: 100, 110 and 130 form one, 200 another, and 300 with
  // 301 a third, where the tie goes to keyframe 5. Input order does not matter.
  const auto visits = nearestOfEachVisit(
      {{4, 200, 8}, {1, 100, 15}, {2, 110, 9}, {3, 130, 12}, {5, 300, 6}, {6, 301, 6}});
  EXPECT_THAT(visits, keyframes(2, 4, 5));
  EXPECT_THAT(keepNearest(visits, 3), keyframes(2, 4, 5));
  // When candidates have to be dropped, the rest come nearest first: 5 at distance 6, then 4 at 8.
  EXPECT_THAT(keepNearest(visits, 2), keyframes(5, 4));
}

TEST(LoopResultFile, HasItsFixedLayout) {
  // So small a score needs significant digits; six fixed decimals would leave only 0.000012.
  RelaTrans first = loop(523, 120, 0.0000123456789);
  first.relative_pose = {{1, -2, 3}, {0.5, -0.5, 0.1, 0.7}};
  first.overlap = 0.25;
  first.delta_angle = 5.5;
  first.indoor = true;
  RelaTrans second = loop(7, 5, 0.5);
  second.valid = 0;
  ASSERT_TRUE(LoopResultFile::write("/tmp/loops.txt", std::array{first, second}));
  EXPECT_EQ(test::read_file("/tmp/loops.txt"),
            "523 120 1.23457e-05 1.000000 -2.000000 3.000000 0.500000 -0.500000 0.100000 0.700000 "
            "1 0.250000 5.500000 1\n"
            "7 5 0.500000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 "
            "0 0.000000 0.000000 0\n");

  EXPECT_FALSE(LoopResultFile::write("/tmp/missing/loops.txt", {}));
  // This device can be opened but fails when data reaches it, so success must not be reported
  // before the output is flushed.
  EXPECT_FALSE(LoopResultFile::write("/dev/full", std::array{first}));
}

TEST(LoopResultFile, ReadsTheValidLoopsAmongOtherLines) {
  EXPECT_TRUE(LoopResultFile::getLoopSearchResultFromFile("/tmp/run").empty());
  // Lines with 10 or 14 fields separated by spaces are read, however wide the gaps and even
  // without a final newline. The header, the blank line, the tabs and the lines of 9 and 11 fields
  // are skipped.
  test::write_file("/tmp/run/TMP_LoopSearch/loop_ends.txt",
                   "cur match score x y z qw qx qy qz\n"
                   "1 0 0.5" +
                       std::string(300, ' ') +
                       "0 0 0 1 0 0 0\n"
                       "\n"
                       "2 0 0.5 0 0 0 1 0 0\n"
                       "3\t0\t0.5\t0\t0\t0\t1\t0\t0\t0\n"
                       "4 0 0.5 0 0 0 1 0 0 0 0\n"
                       "5000000000 -1 1e-3 1 2 3 0.1 0.2 0.3 0.4 1 0.7 5.5 1");
  const auto loops = LoopResultFile::getLoopSearchResultFromFile("/tmp/run");
  ASSERT_THAT(loops, ElementsAre(Field(&RelaTrans::frame_index_cur, 1),
                                 Field(&RelaTrans::frame_index_cur, 5'000'000'000)));
  EXPECT_FALSE(loops[0].indoor);
  EXPECT_TRUE(loops[1].indoor);
  EXPECT_EQ(loops[1].frame_index_match, RelaTrans::kNoFrame);
  EXPECT_EQ(loops[1].score, 1e-3);
  EXPECT_EQ(loops[1].relative_pose.translation, Eigen::Vector3d(1, 2, 3));
  // Eigen lists coefficients as x, y, z, w, whereas the file puts w first. The values also show
  // that reading does not normalise the quaternion.
  EXPECT_EQ(loops[1].relative_pose.rotation.coeffs(), Eigen::Vector4d(0.2, 0.3, 0.4, 0.1));
}

}  // namespace
}  // namespace SLAM
