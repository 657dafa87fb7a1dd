/*
 * Carries the scanner along a route with smooth starts, stops and corners. The constructor lays
 * evenly spaced knots along the waypoints. pose() turns time into a distance in knots, evaluates a
 * cubic B-spline there and adds a sway that fades in and out with the pace. motion()
 * differentiates pose() numerically, so position, velocity, acceleration and turn rate agree with
 * each other.
 */
#include "sim/scene/walk.h"

#include <algorithm>
#include <cmath>

#include "sim/scene/random.h"
#include "sim/scene/rotation.h"

namespace sim {
namespace {

using Eigen::Vector3d;

constexpr double kRampSeconds = 2;
constexpr double kTurn = 2 * std::numbers::pi;

struct Oscillation {
  double amplitude;
  double hertz;
};

// Indexes both kSway and the walk's phases, so the order must match. The first two amplitudes are
// metres, the others radians.
enum SwayAxis { kSideways, kUp, kRoll, kPitch, kYaw };
constexpr Oscillation kSway[] = {
    {0.02, 0.9}, {0.02, 1.8}, {2 * kDegree, 0.9}, {2 * kDegree, 0.6}, {2 * kDegree, 0.4}};

// The share of the full pace at a time after setting off.
double pace(double time) {
  const double x = std::clamp(time / kRampSeconds, 0.0, 1.0);
  // Speed and its first two derivatives join smoothly at both ends of the ramp, so the
  // acceleration starts and ends at zero without a kink.
  return x * x * x * (10 + x * (6 * x - 15));
}

// The integral of `pace`.
double paced_seconds(double time) {
  const double x = std::clamp(time / kRampSeconds, 0.0, 1.0);
  // A whole ramp of 2 s counts as 1 s at full pace.
  return kRampSeconds * x * x * x * x * (2.5 + x * (x - 3)) + std::max(time - kRampSeconds, 0.0);
}

double length_of(const std::vector<Vector3d>& line) {
  double length = 0;
  for (std::size_t i = 1; i < line.size(); ++i) length += (line[i] - line[i - 1]).norm();
  return length;
}

Vector3d point_along(const std::vector<Vector3d>& line, double distance) {
  for (std::size_t i = 1; i < line.size(); ++i) {
    const Vector3d leg = line[i] - line[i - 1];
    // Legs of no length are passed over, and a distance at or beyond the end yields the last
    // point.
    if (distance < leg.norm()) return line[i - 1] + distance * leg.normalized();
    distance -= leg.norm();
  }
  return line.back();
}

}  // namespace

Walk::Walk(const Route& route, const Gait& gait, std::uint64_t seed)
    : closed_(route.closed), sway_(gait.sway) {
  std::vector<Vector3d> line = route.waypoints;
  if (closed_) line.push_back(line.front());
  const double length = length_of(line);
  const int spans = std::max(1, static_cast<int>(std::lround(length / gait.rounding)));
  for (int i = 0; i <= spans; ++i) knots_.push_back(point_along(line, length * i / spans));

  knots_per_second_ = gait.speed * spans / length;
  // Starting and braking each lose 1 s against full pace, and kRampSeconds makes up for both. An
  // open route of 12 m at 1.2 m/s takes 10 + 2 = 12 s.
  duration_ = length * (closed_ ? gait.laps : 1) / gait.speed + kRampSeconds;

  Random random(seed, Stream::kSway);
  for (double& phase : sway_phases_) phase = random.uniform(0, kTurn);
}

// An open route goes on in a straight line beyond its ends.
Vector3d Walk::knot(int index) const {
  const int last = static_cast<int>(knots_.size()) - 1;
  // The last knot repeats the first, so the cycle has `last` members. With last = 8, index -1
  // gives knot 7 and index 9 gives knot 1.
  if (closed_) return knots_[(index + last) % last];
  // With this mirrored knot the spline starts exactly at the first waypoint: (a + 4b + c) / 6 is b
  // when a = 2b - c.
  if (index < 0) return knots_[0] + index * (knots_[1] - knots_[0]);
  if (index > last) return knots_[last] + (index - last) * (knots_[last] - knots_[last - 1]);
  return knots_[index];
}

Eigen::Isometry3d Walk::pose(double time) const {
  time = std::clamp(time, 0.0, duration_);
  const double since_braking = time - (duration_ - kRampSeconds);
  // Until braking begins the second term is zero; from then on it takes off what the slowing
  // costs.
  const double along = knots_per_second_ * (paced_seconds(time) - paced_seconds(since_braking));

  const int span = static_cast<int>(along);
  const double u = along - span;
  const Vector3d a = knot(span - 1), b = knot(span), c = knot(span + 1), d = knot(span + 2);
  const Vector3d linear = (c - a) / 2;
  const Vector3d square = (a + c) / 2 - b;
  const Vector3d cubic = (d - a) / 6 + (b - c) / 2;
  const Vector3d position = (a + 4 * b + c) / 6 + u * (linear + u * (square + u * cubic));
  const Vector3d tangent = linear + u * (2 * square + 3 * u * cubic);
  const Vector3d left = Vector3d(-tangent.y(), tangent.x(), 0).normalized();

  // Zero at both ends, which leaves the scanner level when it stands.
  const double strength = sway_ * (pace(time) - pace(since_braking));
  const auto sway = [&](SwayAxis axis) {
    return strength * kSway[axis].amplitude *
           std::sin(kTurn * kSway[axis].hertz * time + sway_phases_[axis]);
  };

  Eigen::Isometry3d pose = Eigen::Isometry3d::Identity();
  pose.translation() = position + sway(kSideways) * left + sway(kUp) * Vector3d::UnitZ();
  pose.linear() =
      rotation_zyx(std::atan2(tangent.y(), tangent.x()) + sway(kYaw), sway(kPitch), sway(kRoll));
  return pose;
}

Motion Walk::motion(double time) const {
  constexpr double kStep = 2e-4;
  const Eigen::Isometry3d before = pose(time - kStep), now = pose(time), after = pose(time + kStep);
  // The rotation from the earlier body axes to the later ones, so its axis is in body axes, as a
  // gyro measures.
  const Eigen::AngleAxisd turn(Eigen::Matrix3d(before.linear().transpose() * after.linear()));
  return {(after.translation() - before.translation()) / (2 * kStep),
          (after.translation() - 2 * now.translation() + before.translation()) / (kStep * kStep),
          turn.axis() * turn.angle() / (2 * kStep)};
}

}  // namespace sim
