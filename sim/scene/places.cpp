/*
 * Builds the worlds that scenes take place in, each with a route through it. A Builder is given
 * the route's corners first, then collects boxes for floor, walls, ramps and clutter, and finish
 * hands over both. Its single random generator supplies sizes, positions and colours, so a place
 * depends on its seed and on the order of the calls: inserting a box changes what is drawn after
 * it. Only scatter checks that the route stays free; the other pieces have to be placed clear of
 * it.
 */
#include "sim/scene/places.h"

#include <algorithm>

#include "sim/scene/random.h"
#include "sim/scene/rotation.h"

namespace sim {
namespace {

using Eigen::AlignedBox2d;
using Eigen::Vector2d;
using Eigen::Vector3d;

constexpr double kCarryHeight = 1.4;
constexpr double kWallThickness = 0.3;
constexpr double kFreeWay = 1.1;  // on either side of the route

AlignedBox2d area(double west, double south, double east, double north) {
  return {Vector2d(west, south), Vector2d(east, north)};
}

// A kind of thing that stands on the floor, by the ranges of its size.
struct Clutter {
  double min_width;
  double max_width;
  double min_height;
  double max_height;
};

class Builder {
 public:
  Builder(std::uint64_t seed, std::initializer_list<Vector2d> corners)
      : random_(seed, Stream::kPlace) {
    route_.closed = true;
    for (const Vector2d& corner : corners) {
      route_.waypoints.emplace_back(corner.x(), corner.y(), kCarryHeight);
    }
  }

  // The walk ends where the route ends.
  void open_route() { route_.closed = false; }

  // Draws a colour, so even a box of fixed size moves the random sequence on.
  void solid(const AlignedBox2d& plan, double bottom, double top) {
    boxes_.push_back(Box::between({plan.min().x(), plan.min().y(), bottom},
                                  {plan.max().x(), plan.max().y(), top}, color()));
  }

  // The floor's upper face is at height 0, and the walls stand outside the given area, which keeps
  // its full size.
  void floor_and_walls(const AlignedBox2d& inside, double height) {
    const Vector2d low = inside.min(), high = inside.max();
    solid(inside, -kWallThickness, 0);
    solid(area(low.x() - kWallThickness, low.y(), low.x(), high.y()), 0, height);
    solid(area(high.x(), low.y(), high.x() + kWallThickness, high.y()), 0, height);
    solid(area(low.x(), low.y() - kWallThickness, high.x(), low.y()), 0, height);
    solid(area(low.x(), high.y(), high.x(), high.y() + kWallThickness), 0, height);
  }

  // A slab that rises from the floor.
  void ramp(const Vector2d& at, double heading, double length) {
    constexpr double kSlope = 15 * kDegree;
    // The centre is raised by half the climb, so that the slab's middle plane starts at floor
    // level: a length of 3 m gives a centre at 0.39 m and a far end at 0.78 m. The end towards the
    // heading is the high one.
    boxes_.push_back({{at.x(), at.y(), length / 2 * std::sin(kSlope)},
                      {length / 2, length / 5, 0.05},
                      color(),
                      rotation_zyx(heading, -kSlope, 0)});
  }

  // Buttresses at uneven distances along a wall, so that no two stretches of it look alike.
  void pilasters(const Vector2d& from, const Vector2d& to, double height) {
    const Vector2d along = (to - from).normalized();
    for (double at = random_.uniform(0.5, 2); at < (to - from).norm();
         at += random_.uniform(2, 4)) {
      const Vector2d half{random_.uniform(0.25, 0.6), random_.uniform(0.25, 0.6)};
      const Vector2d center = from + at * along;
      // Centred on the wall's line, so a buttress reaches 0.25 to 0.6 m into the room. Where the
      // route runs 2 m from a wall, at least 1.4 m stays free.
      solid({center - half, center + half}, 0, height);
    }
  }

  void pilasters_around(const AlignedBox2d& walls, double height) {
    const Vector2d low = walls.min(), high = walls.max();
    pilasters(low, {high.x(), low.y()}, height);
    pilasters({high.x(), low.y()}, high, height);
    pilasters(high, {low.x(), high.y()}, height);
    pilasters({low.x(), high.y()}, low, height);
  }

  // Places exactly `count` boxes, trying again when one blocks the route. The loop ends only when
  // they are placed, so the plan must have space for this kind beside the route. Rejected tries
  // use up random numbers too. Boxes may overlap each other and sink into walls, as just their
  // centres are held within the plan.
  void scatter(int count, const Clutter& kind, const AlignedBox2d& plan) {
    while (count > 0) {
      const Vector3d half{random_.uniform(kind.min_width, kind.max_width) / 2,
                          random_.uniform(kind.min_width, kind.max_width) / 2,
                          random_.uniform(kind.min_height, kind.max_height) / 2};
      const Vector3d center{random_.uniform(plan.min().x(), plan.max().x()),
                            random_.uniform(plan.min().y(), plan.max().y()), half.z()};
      const Box box{center, half, color(), rotation_zyx(random_.uniform(0, 90) * kDegree, 0, 0)};
      if (blocks_route(box)) continue;
      boxes_.push_back(box);
      --count;
    }
  }

  // Moves the boxes out, so it must be the last call on a builder.
  Place finish() { return {std::make_shared<World>(std::move(boxes_)), route_}; }

 private:
  Rgb color() {
    const auto channel = [this] { return static_cast<std::uint8_t>(random_.uniform(30, 230)); };
    return {channel(), channel(), channel()};
  }

  // Samples each leg every 0.25 m and measures from there to the box. On a closed route the last
  // leg leads back to the first point. open_route must therefore come before scatter.
  bool blocks_route(const Box& box) const {
    const std::vector<Vector3d>& points = route_.waypoints;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (!route_.closed && i + 1 == points.size()) break;
      const Vector3d leg = points[(i + 1) % points.size()] - points[i];
      for (double at = 0; at < leg.norm(); at += 0.25) {
        Vector3d foot = points[i] + at * leg.normalized();
        // Clutter stands on the floor, so measuring at floor level gives the horizontal distance.
        // At carrying height a low box would seem farther away than it is.
        foot.z() = 0;
        if (box.signed_distance(foot) < kFreeWay) return true;
      }
    }
    return false;
  }

  Random random_;
  Route route_;
  std::vector<Box> boxes_;
};

}  // namespace

Place room(std::uint64_t seed) {
  constexpr double kHeight = 3;
  const AlignedBox2d inside = area(-7, -3, 7, 7);
  Builder builder(seed, {{0, 0}, {3.5, 0}, {3.5, 4}, {-3.5, 4}, {-3.5, 0}});
  builder.floor_and_walls(inside, kHeight);
  builder.solid(inside, kHeight, kHeight + kWallThickness);
  builder.ramp({3, -2}, 0, 3);
  // Equal limits for the height make these pillars reach from floor to ceiling.
  builder.scatter(4, {0.4, 0.7, kHeight, kHeight}, inside);
  builder.scatter(10, {0.6, 1.6, 0.6, 2}, inside);
  return builder.finish();
}

// The route runs down the middle of the corridors, 2 m from the outer walls and from the block.
// With 1.1 m kept free, clutter is left a strip of 0.9 m along either side.
Place building(std::uint64_t seed) {
  constexpr double kHeight = 3.2;
  const AlignedBox2d inside = area(-8, -2, 20, 16);
  const AlignedBox2d block = area(-4, 2, 16, 12);
  Builder builder(seed, {{0, 0}, {18, 0}, {18, 14}, {-6, 14}, {-6, 0}});
  builder.floor_and_walls(inside, kHeight);
  builder.solid(inside, kHeight, kHeight + kWallThickness);
  builder.solid(block, 0, kHeight);
  builder.pilasters_around(inside, kHeight);
  builder.pilasters_around(block, kHeight);
  builder.ramp({9, -1.6}, 0, 2);
  // The long corridors include the corners and the short ones lie between them, so no area is
  // covered twice. Each gets seven pieces, which makes the short ones more crowded.
  for (const AlignedBox2d& corridor :
       {area(-8, -2, 20, 2), area(-8, 12, 20, 16), area(-8, 2, -4, 12), area(16, 2, 20, 12)}) {
    builder.scatter(7, {0.5, 1.2, 0.7, 2.2}, corridor);
  }
  return builder.finish();
}

// No slab is put on top, so rays can leave upwards. The large boxes are scattered before the thin
// and low ones, and the tallest posts can reach the top of the walls.
Place yard(std::uint64_t seed) {
  constexpr double kHeight = 6;
  const AlignedBox2d inside = area(-16, -7, 28, 25);
  Builder builder(seed, {{0, 0}, {21, 0}, {21, 12}, {13, 18}, {-8, 18}, {-8, 0}});
  builder.floor_and_walls(inside, kHeight);
  builder.pilasters_around(inside, kHeight);
  builder.ramp({6, 4}, 20 * kDegree, 6);
  builder.ramp({2, 22}, 170 * kDegree, 5);
  builder.scatter(14, {2.5, 5, 2.5, 4.5}, inside);
  builder.scatter(25, {0.3, 0.6, 3, 6}, inside);
  builder.scatter(25, {0.8, 2, 0.6, 1.8}, inside);
  return builder.finish();
}

Place corridor(double length, std::uint64_t seed) {
  constexpr double kHeight = 3;
  // The floor goes on for 2 m beyond either end of the route, so the walk does not start or stop
  // at a wall.
  const AlignedBox2d inside = area(-2, -2, length + 2, 2);
  Builder builder(seed, {{0, 0}, {length, 0}});
  builder.open_route();
  builder.floor_and_walls(inside, kHeight);
  builder.solid(inside, kHeight, kHeight + kWallThickness);
  builder.pilasters({-2, -2}, {length + 2, -2}, kHeight);
  builder.pilasters({length + 2, 2}, {-2, 2}, kHeight);
  // One piece for each full 5 m: a length of 100 gives 20, and one below 5 gives none.
  builder.scatter(static_cast<int>(length / 5), {0.3, 0.7, 0.5, 2}, inside);
  return builder.finish();
}

}  // namespace sim
