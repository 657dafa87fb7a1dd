#pragma once

#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "libs/trajmap/loop/grid_cell.h"
#include "libs/trajmap/loop/triangle_descriptor.h"

// Recognises places. Every frame goes through makeDescriptors, SearchLoop and addDescriptors, in
// this order, and gets the next frame id, counted from 0. For one thread.
class TriangleDatabase {
 public:
  struct Match {
    std::uint32_t frame_id;
    double score;                    // the share of the current frame's planes that agree
    SLAM::Rigid3<double> transform;  // from the current frame into the matched one
  };

  // Describes the current frame and keeps its planes.
  std::vector<TriangleDescriptor> makeDescriptors(const LoopCloud& cloud);

  // The stored frame that the current one resembles most, if it does so well enough.
  std::optional<Match> SearchLoop(std::span<const TriangleDescriptor> descriptors) const;

  void addDescriptors(std::span<const TriangleDescriptor> descriptors);

  // A better transform for a match of the frame that was described last.
  SLAM::Rigid3<double> refineByPlanes(const Match& match) const;

 private:
  using TriangleKey = GridCellKey;
  struct TrianglePair {
    const TriangleDescriptor* query;
    const TriangleDescriptor* stored;
  };
  struct TriangleMatchList {
    std::uint32_t frame_id;
    std::vector<TrianglePair> match_list;
  };

  bool resembles(const TriangleDescriptor& query, const TriangleDescriptor& stored) const;
  std::vector<TriangleMatchList> candidate_selector(
      std::span<const TriangleDescriptor> descriptors) const;
  std::optional<Match> candidate_verify(const TriangleMatchList& candidate) const;

  const TriangleSettings settings_;
  std::uint32_t current_frame_id_ = 0;
  std::vector<OrientedCloud::ConstPtr> plane_clouds_;  // by frame id
  std::unordered_map<TriangleKey, std::vector<TriangleDescriptor>, TriangleKey::Hash>
      descriptor_table_;
};
