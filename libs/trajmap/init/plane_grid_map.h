#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <unordered_map>
#include <vector>

namespace odom_init {

struct VoxelKey {
  struct Hasher {
    std::size_t operator()(const VoxelKey& key) const;
  };

  bool operator==(const VoxelKey&) const = default;

  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t z = 0;
};

using PlanePoint = Eigen::Vector3d;

struct Plane {
  Eigen::Vector3d center;
  Eigen::Vector3d normal;
};

// A point's association with a plane of the map.
struct ResidualData {
  Plane plane;
  double distance;  // signed
};

// Fits a plane to the points of each voxel and merges the planes of adjacent voxels that agree.
// Built once. The same points always give the same map. Not thread-safe.
class PlaneGridMap {
 public:
  struct Settings {
    int max_points = 100;          // that a voxel gives to a merged plane, and that it accepts
    int min_points = 20;           // for a plane
    double plane_threshold = 0.1;  // the largest variance across a plane, m^2
    double voxel_size = 0.5;
  };

  explicit PlaneGridMap(const Settings& settings) : settings_(settings) {}

  VoxelKey index(const Eigen::Vector3d& point) const;

  // Points that are not finite are ignored.
  void buildWithMerge(std::span<const PlanePoint> points);

  // Associates the point with the plane of its voxel. Nothing if that has none, or has accepted
  // max_points since the last reset.
  std::optional<ResidualData> buildResidual(const Eigen::Vector3d& point);
  void resetFeatureAssociationCount();

 private:
  struct VoxelGrid {
    VoxelKey key;
    std::vector<PlanePoint> points;
    std::optional<Plane> plane;
    bool merged = false;
    int assoc_count = 0;
  };

  VoxelGrid* find(const VoxelKey& key);
  void updatePlane(VoxelGrid& voxel) const;
  std::vector<VoxelGrid*> planeMergeAndMark(VoxelGrid& seed);
  void updatePlaneCoefficient(std::span<VoxelGrid* const> group);

  Settings settings_;
  std::vector<VoxelGrid> grids_;  // in the order of their first points
  std::unordered_map<VoxelKey, std::size_t, VoxelKey::Hasher> grid_by_key_;
  std::mt19937 random_;
};

}  // namespace odom_init
