#pragma once

#include <pcl/filters/filter.h>
#include <pcl/point_types.h>

// The templates' bodies, which the library carries only for its own point types.
#include <Eigen/Eigenvalues>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <pcl/filters/impl/filter.hpp>
#include <pcl/impl/pcl_base.hpp>
#include <vector>

#include "libs/trajmap/mapping/cylinder_search.h"

// Smooths a cloud inside a horizontal rectangle: every point there moves along its own surface
// normal by the mean height, along that normal, of the points in a short cylinder around it
// (length 1.5 r, radius 0.5 r). Points outside the rectangle or without a usable normal pass
// unchanged. The output has one point per input point, in input order. One filtering per object.
template <typename PointT>
class ShapePreservingFilter : public pcl::Filter<PointT> {
  using Cloud = typename pcl::Filter<PointT>::PointCloud;
  using Search = CylindricalPointCloudSearch<PointT>;

 public:
  explicit ShapePreservingFilter(double radius)
      : search_(std::make_shared<Search>(kLeafResolution)),
        radius_(radius),
        cylinder_length_(1.5 * radius),
        cylinder_radius_(0.5 * radius) {}

  // The rectangle to smooth, in the input's frame; only x and y count. Set it before filtering.
  void setBounds(const Eigen::Vector3f& minimum, const Eigen::Vector3f& maximum) {
    bounds_ = {minimum, maximum};
  }

  // Fills the normals of the current input, whose points the octree must hold (filtering sees to
  // that): the eigenvector of the smallest eigenvalue of the
  // distance-weighted scatter about the point of its neighbours within r, or the missing marker
  // when it has at most 5 of them.
  void estimateNormalManualForHand() {
    const Cloud& input = *this->input_;
    const std::size_t count = input.size();
    normals_.resize(count);
    if (normals_.width * normals_.height != count) {
      normals_.width = static_cast<std::uint32_t>(count);
      normals_.height = 1;
    }
    const auto r2 = static_cast<float>(radius_ * radius_);
#pragma omp parallel for schedule(static)
    for (std::size_t i = 0; i < count; ++i) {
      const PointT& p = input[i];
      std::vector<int> found;
      std::vector<float> distances;
      search_->radiusSearch(p, radius_, found, distances);
      pcl::PointNormal& normal = normals_[i];
      normal.x = p.x;
      normal.y = p.y;
      normal.z = p.z;
      normal.data[3] = 1.0F;
      normal.data_n[3] = 0.0F;
      if (found.size() <= 5) {
        normal.normal_x = normal.normal_y = normal.normal_z = kMissing;
        continue;
      }
      Eigen::Matrix3f scatter = Eigen::Matrix3f::Zero();
      for (const int j : found) {
        const Eigen::Vector3f d(input[j].x - p.x, input[j].y - p.y, input[j].z - p.z);
        scatter += std::exp(-d.squaredNorm() / r2) * d * d.transpose();
      }
      const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3f> solver(scatter);
      const Eigen::Vector3f n = solver.eigenvectors().col(0);
      normal.normal_x = n.x();
      normal.normal_y = n.y();
      normal.normal_z = n.z();
    }
  }

  const pcl::PointCloud<pcl::PointNormal>& normals() const { return normals_; }

 protected:
  void applyFilter(Cloud& output) override {
    const Cloud& input = *this->input_;
    const std::size_t count = input.size();
    // The octree serves the normals' neighbour search as well as the cylinders.
    search_->deleteTree();
    if (count > 0) {
      search_->setInputCloud(this->input_);
      search_->addPointsFromInputCloud();
      estimateNormalManualForHand();
    }
    if (normals_.size() != count) {
      std::cout << "input size != normal size" << std::endl;
      return;
    }
    output.resize(count);
    if (output.width * output.height != count) {
      output.width = static_cast<std::uint32_t>(count);
      output.height = 1;
    }
    const Eigen::Vector3f low = bounds_.empty() ? Eigen::Vector3f::Constant(-kFar) : bounds_[0];
    const Eigen::Vector3f high = bounds_.empty() ? Eigen::Vector3f::Constant(kFar) : bounds_[1];
    const double half = 0.5 * cylinder_length_;
#pragma omp parallel for schedule(static)
    for (std::size_t i = 0; i < count; ++i) {
      const PointT& p = input[i];
      const pcl::PointNormal& record = normals_[i];
      output[i] = p;
      if (p.x < low.x() || p.x > high.x() || p.y < low.y() || p.y > high.y()) continue;
      const Eigen::Vector3f n(record.normal_x, record.normal_y, record.normal_z);
      if (std::isnan(n.x()) || std::isnan(n.y()) || std::isnan(n.z()) || n.x() > 99.0F) continue;
      const Eigen::Vector3d point(p.x, p.y, p.z);
      const Eigen::Vector3f a = (point + half * n.cast<double>()).cast<float>();
      const Eigen::Vector3f b = (point - half * n.cast<double>()).cast<float>();
      std::vector<int> found;
      search_->cylinderSearch(a, b, cylinder_radius_, found);
      if (found.empty()) {
        std::cout << "No Neighbors Found" << i << std::endl;
        continue;
      }
      const float length = std::sqrt(n.squaredNorm());
      double sum = 0;
      for (const int j : found) {
        const Eigen::Vector3f d(input[j].x - p.x, input[j].y - p.y, input[j].z - p.z);
        sum += static_cast<double>(n.dot(d) / length);
      }
      const double mean = sum / static_cast<double>(found.size());
      if (std::isnan(mean) || std::abs(mean) > std::numeric_limits<double>::max()) {
        std::cout << "Get h1 mean variance failed" << i << std::endl;
        continue;
      }
      output[i].x = static_cast<float>(static_cast<double>(n.x()) * mean + p.x);
      output[i].y = static_cast<float>(static_cast<double>(n.y()) * mean + p.y);
      output[i].z = static_cast<float>(static_cast<double>(n.z()) * mean + p.z);
    }
  }

 private:
  static constexpr double kLeafResolution = 0.5;
  static constexpr float kMissing = 100.0F;
  static constexpr float kFar = std::numeric_limits<float>::max();

  std::shared_ptr<Search> search_;
  double radius_;
  double cylinder_length_;
  double cylinder_radius_;
  pcl::PointCloud<pcl::PointNormal> normals_;
  std::vector<Eigen::Vector3f> bounds_;
};
