#pragma once

#include <cstddef>
#include <cstdint>

// The settings of the place recognition. Lengths are in metres.
struct TriangleSettings {
  // Planes
  double voxel_size = 1.0;
  std::size_t voxel_init_num = 10;     // a voxel is fitted when it has more points than this
  double plane_detection_thre = 0.01;  // variance across a plane, m^2
  double plane_merge_normal_thre = 0.1;

  // Corners
  double proj_image_resolution = 0.2;
  double proj_dis_min = 0.0;
  double proj_dis_max = 5.0;
  double corner_thre = 7.0;  // points in one cell of the projection
  double non_max_suppression_radius = 2.0;
  std::size_t maximum_corner_num = 500;

  // Triangles
  std::size_t descriptor_near_num = 15;  // the corner itself included
  double descriptor_min_len = 2.0;
  double descriptor_max_len = 50.0;
  double side_resolution = 0.2;

  // Matching
  std::uint32_t skip_near_num = 50;  // a match is more than this many frames old
  std::size_t candidate_num = 50;
  double vertex_diff_threshold = 0.8;
  double rough_dis_threshold = 0.015;
  double normal_threshold = 0.2;
  double dis_threshold = 0.5;
  double verify_score_threshold = 0.2;
};
