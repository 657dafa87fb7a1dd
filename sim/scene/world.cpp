/*
 * Finds what a ray hits first and which surface is nearest among a set of boxes. The constructor
 * sorts the boxes into a flat grid of square columns, listing each in every column its bounds
 * touch. cast() walks the columns along the ray and stops once no later one can hold a closer hit.
 * nearest() tries the point's own column first and turns to all boxes only if that cannot settle
 * the answer.
 */
#include "sim/scene/world.h"

#include <algorithm>
#include <limits>

namespace sim {
namespace {

using Eigen::Array3d;
using Eigen::Vector3d;

constexpr double kCellSize = 1.5;
constexpr double kNever = std::numeric_limits<double>::infinity();

Eigen::AlignedBox3d bounds_of(const Box& box) {
  // The half extents of the upright box around a turned one. A cube of half size 1, turned by 45
  // degrees about z, reaches 1.414 in x and y.
  const Vector3d reach = box.rotation.cwiseAbs() * box.half_size;
  return {box.center - reach, box.center + reach};
}

// Stays finite for a ray along an axis.
Array3d reciprocal(const Vector3d& direction) {
  // An infinite inverse times a zero distance would be NaN and spoil the comparisons.
  return direction.unaryExpr([](double part) { return part == 0 ? 1e30 : 1 / part; });
}

// Where a ray from zero enters the space between two corners.
inline double entry_range(const Vector3d& low, const Vector3d& high, const Array3d& inverse) {
  const Array3d to_low = low.array() * inverse;
  const Array3d to_high = high.array() * inverse;
  const double enter = to_low.min(to_high).maxCoeff();
  // The ray is inside once it has entered on all axes and left on none. Along x, a box from 2 to 4
  // that spans the ray in y and z gives 2. A box around the origin or behind it counts as no hit.
  return enter > 0 && enter <= to_low.max(to_high).minCoeff() ? enter : kNever;
}

double entry_range(const Box& box, const Vector3d& origin, const Vector3d& direction) {
  const Vector3d center = box.rotation.transpose() * (box.center - origin);
  return entry_range(center - box.half_size, center + box.half_size,
                     reciprocal(box.rotation.transpose() * direction));
}

}  // namespace

double Box::signed_distance(const Vector3d& point) const {
  const Vector3d excess = (rotation.transpose() * (point - center)).cwiseAbs() - half_size;
  // Outside, the length of the positive excesses: (3, 4, -1) gives 5. Inside, all are negative and
  // the largest gives the nearest face: (-0.3, -1, -1) gives -0.3.
  return excess.cwiseMax(0).norm() + std::min(excess.maxCoeff(), 0.0);
}

World::World(std::vector<Box> boxes) : boxes_(std::move(boxes)) {
  for (const Box& box : boxes_) bounds_.extend(bounds_of(box));
  // The extra cell takes in points on the upper border: 3 m make three cells, not two.
  cell_count_ = (bounds_.sizes().head<2>() / kCellSize).cast<int>().array() + 1;
  cells_.resize(cell_count_.prod());
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    // The zero tolerance sends even a slightly turned box to the exact test. For the others the
    // bounds are the box itself.
    const Entry entry{bounds_of(boxes_[i]), i, !boxes_[i].rotation.isIdentity(0)};
    const Eigen::Array2i first = cell_of(entry.bounds.min());
    const Eigen::Array2i last = cell_of(entry.bounds.max());
    for (int y = first.y(); y <= last.y(); ++y) {
      for (int x = first.x(); x <= last.x(); ++x) cells_[index_of({x, y})].push_back(entry);
    }
  }
}

Eigen::Array2i World::cell_of(const Vector3d& point) const {
  const Eigen::Array2i cell = ((point - bounds_.min()).head<2>() / kCellSize).cast<int>();
  return cell.max(0).min(cell_count_ - 1);
}

std::size_t World::index_of(const Eigen::Array2i& cell) const {
  return cell.y() * cell_count_.x() + cell.x();
}

std::optional<Hit> World::cast(const Vector3d& origin, const Vector3d& direction) const {
  const Array3d inverse = reciprocal(direction);
  const double leaves_world = ((bounds_.min() - origin).array() * inverse)
                                  .max((bounds_.max() - origin).array() * inverse)
                                  .minCoeff();
  const Eigen::Array2i ahead = (inverse.head<2>() > 0).cast<int>();
  Eigen::Array2i cell = cell_of(origin);
  // The ranges at which the ray crosses the next border in x and in y. Going forwards that is the
  // cell's upper border, going backwards its lower one.
  Eigen::Array2d leaves_cell =
      ((cell + ahead).cast<double>() * kCellSize + (bounds_.min() - origin).head<2>().array()) *
      inverse.head<2>();

  double range = kNever;
  std::size_t box = 0;
  while (true) {
    for (const Entry& entry : cells_[index_of(cell)]) {
      const double enter = entry.rotated ? entry_range(boxes_[entry.box], origin, direction)
                                         : entry_range(entry.bounds.min() - origin,
                                                       entry.bounds.max() - origin, inverse);
      if (enter < range) {
        range = enter;
        box = entry.box;
      }
    }
    const int axis = leaves_cell.x() < leaves_cell.y() ? 0 : 1;
    // A box listed here may be hit only in a later cell, where another could be closer. So a hit
    // ends the search only if it lies within this cell.
    if (std::min(range, leaves_world) <= leaves_cell[axis]) break;
    cell[axis] += ahead[axis] ? 1 : -1;
    if (cell[axis] < 0 || cell[axis] >= cell_count_[axis]) break;
    leaves_cell[axis] += kCellSize * std::abs(inverse[axis]);
  }
  if (range == kNever) return std::nullopt;
  return Hit{range, boxes_[box].color};
}

Hit World::nearest(const Vector3d& point) const {
  Hit best{kNever};
  const auto consider = [&](const Box& box) {
    const double distance = std::abs(box.signed_distance(point));
    if (distance < best.range) best = {distance, box.color};
  };
  // The boxes of the point's own cell bound the search.
  for (const Entry& entry : cells_[index_of(cell_of(point))]) consider(boxes_[entry.box]);
  const Vector3d reach = Vector3d::Constant(best.range);
  // A closer box would have to touch the ball of this radius, and is listed here if the ball stays
  // in the cell. An empty cell leaves the range infinite; the first test then spares cell_of() a
  // conversion to int that is undefined.
  if (best.range > kCellSize || (cell_of(point - reach) != cell_of(point + reach)).any()) {
    std::ranges::for_each(boxes_, consider);
  }
  return best;
}

}  // namespace sim
