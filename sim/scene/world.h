#pragma once

#include <Eigen/Geometry>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  bool operator==(const Rgb&) const = default;
};

// Every solid is a box of one colour: a floor, a wall, a pillar, a tilted ramp.
struct Box {
  Eigen::Vector3d center;
  Eigen::Vector3d half_size;
  Rgb color;
  Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();  // box to world

  static Box between(const Eigen::Vector3d& low, const Eigen::Vector3d& high, Rgb color) {
    return {(low + high) / 2, (high - low) / 2, color};
  }

  // Negative inside.
  double signed_distance(const Eigen::Vector3d& point) const;
};

struct Hit {
  double range = 0;
  Rgb color;
};

// The solids of a place. It never changes, so threads share it freely.
class World {
 public:
  // Needs at least one box.
  explicit World(std::vector<Box> boxes);

  const std::vector<Box>& boxes() const { return boxes_; }

  // The first surface along a ray that starts above or among the solids. The direction is of unit
  // length.
  std::optional<Hit> cast(const Eigen::Vector3d& origin, const Eigen::Vector3d& direction) const;

  // How far the nearest surface is, and its colour.
  Hit nearest(const Eigen::Vector3d& point) const;
  double distance(const Eigen::Vector3d& point) const { return nearest(point).range; }

 private:
  struct Entry {
    Eigen::AlignedBox3d bounds;
    std::size_t box;
    bool rotated;
  };

  Eigen::Array2i cell_of(const Eigen::Vector3d& point) const;
  std::size_t index_of(const Eigen::Array2i& cell) const;

  std::vector<Box> boxes_;
  // A ground plan of square cells, each listing the boxes that reach into it.
  Eigen::AlignedBox3d bounds_;
  Eigen::Array2i cell_count_;
  std::vector<std::vector<Entry>> cells_;
};

}  // namespace sim
