/*
 * Checks pose composition against values worked out by hand, and the local east-north-up
 * conversion against GeographicLib's CartConvert tool.
 */
#include <gtest/gtest.h>
#include <trajmap/pose_types.h>

#include <sstream>

#include "libs/trajmap/core/geodesy.h"
#include "tests/support/files.h"

namespace SLAM {
namespace {

TEST(Rigid3, ComposesRightToLeftAndInverts) {
  // A quarter turn about z: it takes the step (2, 0, 0) to (0, 2, 0), and the translation then
  // gives (1, 2, 0).
  const Rigid3<double> turn{{1, 0, 0}, Eigen::Quaterniond(1, 0, 0, 1).normalized()};
  const Rigid3<double> step{{2, 0, 0}};
  EXPECT_TRUE((turn * step).translation.isApprox(Eigen::Vector3d(1, 2, 0)));
  EXPECT_LT((turn * turn.inverse()).translation.norm(), 1e-12);
  EXPECT_NEAR((turn * turn.inverse()).rotation.w(), 1, 1e-12);

  // A zero quaternion has to stay zero through a product, not turn into NaN.
  const Rigid3<double> zero{{0, 0, 0}, {0, 0, 0, 0}};
  EXPECT_EQ((zero * turn).rotation.norm(), 0);
}

TEST(EnuFrame, AgreesWithCartConvertAtFiveKilometres) {
  std::istringstream judge(
      test::output_of("echo -33.87 151.24 95 | CartConvert -p 6 -l -33.9 151.2 40"));
  Eigen::Vector3d expected;
  ASSERT_TRUE(judge >> expected.x() >> expected.y() >> expected.z());
  // Makes sure that the reference is a real offset of about 5 km before the comparison.
  EXPECT_GT(expected.norm(), 4900);
  EXPECT_LT((EnuFrame({-33.9, 151.2, 40}).toEnu({-33.87, 151.24, 95}) - expected).norm(), 1e-5);
}

}  // namespace
}  // namespace SLAM
