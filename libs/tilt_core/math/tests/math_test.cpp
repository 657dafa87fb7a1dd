/*
 * Checks the maths library against independent references: Eigen for rotations, the standard
 * library for approximations, and published values for checksums. Small helpers build the expected
 * matrix and turn a quaternion into one, so different representations meet in a single comparison.
 * The remaining tests pin down edge cases that callers could rely on, such as NaN, singular
 * matrices and saturation.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "libs/tilt_core/math/arrays.h"
#include "libs/tilt_core/math/crc.h"
#include "libs/tilt_core/math/filters.h"
#include "libs/tilt_core/math/quaternion.h"
#include "libs/tilt_core/math/statistics.h"

namespace qz::tilt {
namespace {

mat3 about(const vec3& axis, float angle) { return Eigen::AngleAxisf(angle, axis).matrix(); }

mat3 yaw_pitch_roll(float yaw, float pitch, float roll) {
  // The rightmost factor acts first on a body vector, so roll comes before pitch and yaw when
  // going from body to earth.
  return about(vec3::UnitZ(), yaw) * about(vec3::UnitY(), pitch) * about(vec3::UnitX(), roll);
}

mat3 matrix_of(const Quaternion& q) {
  Matrix3f m;
  // The normalizing form compares the rotation alone and lets a small error in length pass.
  q.rotation_matrix_norm(m);
  return to_mat3(m);
}

TEST(TiltMath, EveryFormOfARotationAgrees) {
  // The large angles take each branch from a matrix to a quaternion.
  for (const vec3& e :
       {vec3(0.1f, 0.2f, 0.3f), vec3(3, 0.1f, 0.2f), vec3(3, -0.1f, 3), vec3(0.1f, 0.2f, -3)}) {
    // A roll near pi makes x the largest component, roll and yaw near pi together make it y, and a
    // yaw near -pi makes it z. The first case has a positive trace.
    const mat3 expected = yaw_pitch_roll(e[2], e[1], e[0]);
    Matrix3f m, other;
    m.from_euler(e[0], e[1], e[2]);
    EXPECT_TRUE(to_mat3(m).isApprox(expected));

    Quaternion q;
    q.from_rotation_matrix(m);
    EXPECT_TRUE(matrix_of(q).isApprox(expected));
    vec3 back;
    q.to_euler(back[0], back[1], back[2]);
    // The angles can be compared directly because 3 and -3 lie within half a turn and the pitches
    // stay far from vertical.
    EXPECT_TRUE(back.isApprox(e, 1e-4f));

    Vector3f turn;
    q.to_axis_angle(turn);
    // A rotation vector carries its angle as its length, and from_axis_angle() divides that length
    // out of the axis again.
    other.from_axis_angle(turn, turn.length());
    EXPECT_TRUE(to_mat3(other).isApprox(expected));

    const Vector3f angles = q.to_vector312();
    q.from_vector312(angles.x, angles.y, angles.z);
    EXPECT_TRUE(matrix_of(q).isApprox(expected));

    quat_vec raw;
    mat3 R;
    att2qua(e, raw);
    q2cnb(raw, R);
    EXPECT_TRUE(R.isApprox(expected));
    // Inverts in place, so from here m holds the inverse, which for a rotation is the transpose.
    ASSERT_TRUE(m.invert());
    EXPECT_TRUE(to_mat3(m).isApprox(expected.transpose()));
  }
}

TEST(TiltMath, SmallTurnsComposeInTheBodyFrame) {
  const Vector3f turn{0.01f, -0.02f, 0.015f};
  Quaternion start;
  start.from_euler(0.4f, -0.2f, 2);
  // Multiplying on the right puts the turn in the body frame; on the left it would be about the
  // earth's axes.
  const mat3 expected = matrix_of(start) * about(to_vec3(turn).normalized(), turn.length());
  Quaternion exact = start, fast = start;
  exact.rotate(turn);
  fast.rotate_fast(turn);
  Matrix3f m;
  start.rotation_matrix(m);
  m.rotate(turn);
  m.normalize();
  EXPECT_TRUE(matrix_of(exact).isApprox(expected));
  EXPECT_TRUE(matrix_of(fast).isApprox(expected));
  // The tolerance is wider because rotate() is of first order. The turn is about 0.027 rad, so the
  // dropped terms are near 0.027² / 2 = 3.6e-4.
  EXPECT_TRUE(to_mat3(m).isApprox(expected, 1e-3f));
  EXPECT_TRUE(matrix_of(start * (exact / start)).isApprox(expected));
}

TEST(TiltMath, MountingsAreTheRotationsThatTheyAreNamedAfter) {
  const struct {
    Rotation rotation;
    float roll, pitch, yaw;
  } cases[] = {{ROTATION_YAW_135, 0, 0, 135},
               {ROTATION_ROLL_180_YAW_315, 180, 0, 315},
               {ROTATION_ROLL_270_PITCH_90, 270, 90, 0},
               {ROTATION_ROLL_90_PITCH_180_YAW_90, 90, 180, 90},
               {ROTATION_MAX, 0, 0, 0}};
  // Three different magnitudes reveal a swapped axis as well as a wrong sign.
  const vec3 v(1, 2, 3);
  for (const auto& [rotation, roll, pitch, yaw] : cases) {
    Vector3f turned = to_vector3(v);
    turned.rotate(rotation);
    EXPECT_TRUE(
        to_vec3(turned).isApprox(yaw_pitch_roll(radians(yaw), radians(pitch), radians(roll)) * v));
  }
  // The named cases check direction; this loop checks that the inverse undoes every rotation below
  // ROTATION_MAX.
  for (int rotation = 0; rotation < ROTATION_MAX; ++rotation) {
    Vector3f turned = to_vector3(v);
    turned.rotate(Rotation(rotation));
    turned.rotate_inverse(Rotation(rotation));
    EXPECT_TRUE(to_vec3(turned).isApprox(v, 1e-4f)) << rotation;
  }
}

TEST(TiltMath, DegenerateInputsHaveDefinedResults) {
  const Vector3f v{1, 2, 2};
  EXPECT_FLOAT_EQ(v.angle(-v), kPi);
  EXPECT_EQ(v.angle(v), 0);
  EXPECT_EQ(v.angle({}), 0);
  // The outer product of a vector with itself has rank 1, so its determinant is 0.
  EXPECT_FALSE(v.mul_rowcol(v).invert());
  // The extra parentheses keep the macro from splitting its argument at the template's comma.
  EXPECT_TRUE((fixmat::inv<float, 3>(mat3::Ones()).isZero()));
  EXPECT_EQ(constrain_float(NAN, 0, 10), 5);
  EXPECT_EQ(wrap_360(725), 365);
  EXPECT_EQ(truncated<std::uint32_t>(-3), 0u);
  EXPECT_EQ(truncated<std::int32_t>(INFINITY), INT32_MAX);
  EXPECT_EQ(truncated<std::int16_t>(NAN), 0);
  // The fraction is cut off, and the low 16 bits of 65537 = 65536 + 1 are 1.
  EXPECT_EQ(truncated<std::int16_t>(65537.9), 1);
  EXPECT_EQ(stat_min_f32(std::array{3.f, 1.f, 1.f}).index, 1u);
  EXPECT_EQ(stat_std_f32(std::array{1.f, 2.f, 3.f}), 1);
}

TEST(TiltMath, ApproximationsStayClose) {
  // The range stops short of pi on both sides, where the angle jumps from one sign to the other.
  for (float angle = -3.1f; angle < 3.1f; angle += 0.05f) {
    EXPECT_NEAR(fast_atan2(std::sin(angle), std::cos(angle)), angle, 0.005);
    EXPECT_NEAR(fast_atan(angle / 3.1f), std::atan(angle / 3.1f), 0.006);
    // The ratio tests the relative error over inputs from about e^-24.8 to e^24.8.
    EXPECT_NEAR(fast_sqrtf(std::exp(8 * angle)) / std::exp(4 * angle), 1, 0.001);
  }
}

TEST(TiltMath, TheLowPassHalvesThePowerAtItsCutOff) {
  BiquadLowPass filter;
  // No cut-off has been set yet, so the sample passes through.
  EXPECT_EQ(filter.apply(3), 3);
  filter.set_cutoff_frequency(200, 1);
  float peak = 0;
  for (int i = 0; i < 2000; ++i) {
    // One period takes 200 samples, which is 1 Hz at 200 Hz and so exactly the cut-off. The first
    // five periods let the filter settle before the peak is taken.
    const float out = filter.apply(std::sin(2 * kPi * i / 200));
    if (i > 1000) peak = std::max(peak, out);
  }
  EXPECT_NEAR(sq(peak), 0.5, 0.002);

  MovingMean100 mean;
  EXPECT_EQ(mean.apply(2), 2);
  EXPECT_EQ(mean.apply(4), 3);
  // More than 100 samples push the 2 and the 4 out of the ring.
  for (int i = 0; i < 300; ++i) mean.apply(7);
  EXPECT_EQ(mean.apply(7), 7);
}

TEST(TiltMath, ChecksumsGiveTheirPublishedCheckValues) {
  const auto digits = std::as_bytes(std::span(std::string_view("123456789")));
  // The function leaves both inversions of the usual CRC-32 to its caller: the start value is all
  // ones and the result is inverted here.
  EXPECT_EQ(~crc_crc32(0xFFFFFFFF, digits), 0xCBF43926);
  EXPECT_EQ(crc16_ccitt(digits, 0xFFFF), 0x29B1);
  EXPECT_EQ(crc_xmodem(digits), 0x31C3);
  EXPECT_EQ(calc_crc_modbus(digits), 0x4B37);
  EXPECT_EQ(crc_crc8(digits), 0xF4);
  // The caller supplies the standard 64-bit offset basis, because the function just continues a
  // hash.
  std::uint64_t hash = 0xcbf29ce484222325;
  hash_fnv_1a(digits, hash);
  EXPECT_EQ(hash, 0x06d5573923c6cdfcu);
}

}  // namespace
}  // namespace qz::tilt
