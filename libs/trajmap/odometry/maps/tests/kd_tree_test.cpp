/*
 * Checks the kd-tree mainly by comparing it with a plain list that receives the same random edits,
 * while two threads keep searching so that locking and background rebuilds are exercised too. Each
 * step edits tree and list together, and every hundredth step compares the searches with a linear
 * scan of the list. Separate tests pin down rebuilding in the background, edits made during a
 * rebuild, restoring deleted points, and the moving cube of the local map.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <thread>

#include "libs/trajmap/odometry/maps/incremental_kd_tree.h"
#include "libs/trajmap/odometry/maps/kd_tree_local_map.h"
#include "tests/support/wait.h"

namespace {

using Points = std::vector<PointXYZIRT>;
using Positions = std::vector<std::array<float, 3>>;

constexpr float kCubeM = 0.25F;

PointXYZIRT at(float x, float y, float z) {
  PointXYZIRT point;
  point.getVector3fMap() << x, y, z;
  return point;
}

// The order of the tree's results depends on its shape, so both sides are sorted before they are
// compared. Duplicates stay, so a point lost from an equal pair is noticed.
Positions sorted(const Points& points) {
  Positions positions;
  for (const PointXYZIRT& p : points) positions.push_back({p.x, p.y, p.z});
  std::ranges::sort(positions);
  return positions;
}

Points row(int count) {
  Points points;
  for (int i = 0; i < count; ++i) points.push_back(at(i, 0, 0));
  return points;
}

// The tree beside a plain list that gets the same edits.
class KdTreeAgainstList : public testing::Test {
 protected:
  // The window of activity moves along x, which keeps tipping the large subtrees. Coordinates are
  // coarse, so that many are equal.
  PointXYZIRT randomPoint() {
    // Multiples of 1/32 from 0 to 255/32 are exact in a float, so the distances computed from them
    // can be compared for equality below.
    const auto coordinate = [&] { return static_cast<float>(random_() % 256) / 32; };
    const float x = std::floor(front_) + coordinate();
    const float y = coordinate();
    return at(x, y, coordinate());
  }

  AxisBox randomBox(float edge) {
    const Eigen::Array3f corner = randomPoint().getArray3fMap();
    return {corner, corner + edge};
  }

  template <typename Predicate>
  Points listed(Predicate predicate) const {
    Points found;
    std::ranges::copy_if(list_, std::back_inserter(found), predicate);
    return found;
  }

  static auto inside(const AxisBox& box) {
    return [box](const PointXYZIRT& point) { return box.contains(point.getArray3fMap()); };
  }

  // Adds a point with thinning and predicts the outcome from the list. The rivals are gathered
  // before the tree changes; afterwards the list takes over the tree's choice, so both stay equal
  // even after a tie.
  void addThinned(const PointXYZIRT& point) {
    // floor() also suits negative coordinates. For x = 0.3 it gives 0.3 / 0.25 = 1.2, then 1, so
    // the cube runs from 0.25 to 0.5.
    const Eigen::Array3f corner = (point.getArray3fMap() / kCubeM).floor() * kCubeM;
    const AxisBox cube{corner, corner + kCubeM};
    const auto offset = [&](const PointXYZIRT& p) {
      return (p.getArray3fMap() - corner - kCubeM / 2).square().sum();
    };
    Points rivals = listed(inside(cube));
    rivals.push_back(point);
    tree_.addPoints({&point, 1}, true);

    // Among equally near points the tree may keep any.
    const Points kept = tree_.searchBox(cube);
    ASSERT_EQ(kept.size(), 1U);
    ASSERT_EQ(offset(kept[0]), offset(std::ranges::min(rivals, {}, offset)));
    std::erase_if(list_, inside(cube));
    list_.push_back(kept[0]);
  }

  void deleteBox(const AxisBox& box) {
    ASSERT_EQ(tree_.deleteBoxes({&box, 1}), std::erase_if(list_, inside(box)));
  }

  // Of 1000 edits about 700 add a point, 80 add with thinning, 205 delete one point, 14 delete a
  // small box and 1 clears nearly everything behind the front. An empty list forces an addition,
  // which also keeps the modulo below from dividing by zero.
  void edit() {
    front_ += 0.001F;
    const auto kind = random_() % 1000;
    if (kind < 700 || list_.empty()) {
      list_.push_back(randomPoint());
      tree_.addPoints({&list_.back(), 1}, false);
    } else if (kind < 780) {
      addThinned(randomPoint());
    } else if (kind < 985) {
      // The victim is swapped to the end so that it can be popped cheaply. The tree must delete it
      // before pop_back(), because the span refers to the list's own element.
      std::swap(list_[random_() % list_.size()], list_.back());
      tree_.deletePoints({&list_.back(), 1});
      list_.pop_back();
    } else if (kind < 999) {
      deleteBox(randomBox(1.5F));
    } else {
      deleteBox({{-1, -1, -1}, {front_ - static_cast<float>(random_() % 16), 9, 9}});
    }
  }

  void expectSameSearches() {
    const Eigen::Vector3f query = randomPoint().getVector3fMap();
    const auto distance = [&](const PointXYZIRT& p) {
      return (p.getVector3fMap() - query).squaredNorm();
    };
    const Points near = listed([&](const PointXYZIRT& p) { return distance(p) <= 1; });
    ASSERT_EQ(sorted(tree_.searchRadius(query, 1)), sorted(near));

    std::vector<float> expected;
    std::ranges::transform(near, std::back_inserter(expected), distance);
    std::ranges::sort(expected);
    std::vector<IncrementalKdTree::Neighbour> found;
    tree_.searchNearest(query, 7, found, 1.0);
    ASSERT_EQ(found.size(), std::min<std::size_t>(expected.size(), 7));
    // Only distances are compared: when several points tie for the seventh place, the tree and the
    // scan may choose different ones.
    for (std::size_t i = 0; i < found.size(); ++i) ASSERT_EQ(distance(found[i].point), expected[i]);

    const AxisBox box = randomBox(2);
    ASSERT_EQ(sorted(tree_.searchBox(box)), sorted(listed(inside(box))));
    ASSERT_EQ(tree_.validnum(), std::ssize(list_));
  }

  IncrementalKdTree tree_{0.5F, 0.6F, kCubeM};
  Points list_;
  std::mt19937 random_{1};
  float front_ = 0;
};

TEST_F(KdTreeAgainstList, AgreesThroughMixedEditsWhileOthersSearch) {
  // The searchers touch only the tree, which locks itself. `list_` has no lock and belongs to the
  // main thread.
  const auto keepSearching = [this](const std::stop_token& stop) {
    std::vector<IncrementalKdTree::Neighbour> found;
    while (!stop.stop_requested()) {
      const AxisBox range = tree_.tree_range();
      tree_.searchNearest((range.box_min + range.box_max) / 2, 5, found);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  // A jthread asks for a stop and joins when it is destroyed, so the searchers also end when a
  // failed assertion leaves the test early.
  const std::jthread searchers[] = {std::jthread(keepSearching), std::jthread(keepSearching)};
  for (int i = 0; i < 100'000; ++i) {
    ASSERT_NO_FATAL_FAILURE(edit()) << i;
    if (i % 100 != 0) continue;
    ASSERT_NO_FATAL_FAILURE(expectSameSearches()) << i;
  }
  EXPECT_EQ(sorted(tree_.flatten()), sorted(list_));
}

TEST(IncrementalKdTree, RebalancesALargeTreeInTheBackground) {
  IncrementalKdTree tree(0.5F, 0.6F, kCubeM);
  const Points points = row(6000);
  tree.Build(points);
  const AxisBox most{{-1, -1, -1}, {4000, 1, 1}};
  EXPECT_EQ(tree.deleteBoxes({&most, 1}), 4000);
  // Deleting 4000 of 6000 points exceeds the allowed share, but a tree this large is rebuilt by
  // the other thread. Until the new tree is in place size() still counts the deleted nodes, hence
  // the wait.
  EXPECT_TRUE(test::wait_until([&] { return tree.size() == 2000; }));
  EXPECT_NEAR(tree.root_alpha().balance_ratio, 0.5, 0.01);
  EXPECT_EQ(tree.tree_range().box_min.x(), 4000);
}

TEST(IncrementalKdTree, KeepsPointsAddedWhileAnEmptiedTreeIsRebuilt) {
  IncrementalKdTree tree(0.5F, 0.6F, kCubeM);
  // The first box leaves 100 of 3000 points, enough to ask for a background rebuild, and the
  // second empties the tree, possibly while that rebuild runs. Repeating this 50 times gives the
  // two threads many different timings.
  const AxisBox boxes[] = {{{-1, -1, -1}, {2900, 1, 1}}, {{-1, -1, -1}, {3000, 1, 1}}};
  for (int round = 0; round < 50; ++round) {
    tree.Build(row(3000));
    tree.deleteBoxes(boxes);
    tree.addPoints(row(200), false);
    ASSERT_EQ(sorted(tree.flatten()), sorted(row(200)));
  }
}

TEST(IncrementalKdTree, RestoresDeletedPointsButNotThinnedOnes) {
  // With both limits at 1.0 no share can exceed them, so no rebuild discards the deleted nodes
  // that are to be restored.
  IncrementalKdTree tree(1.0F, 1.0F, 1.0F);
  tree.Build(row(100));
  // Both points share the cube from 20 to 21 with the row's point at 20. The one at its centre,
  // 20.5, wins, so the tree still has 100 live points.
  EXPECT_EQ(tree.addPoints(Points{at(20.5, 0.5, 0.5), at(20.9, 0.9, 0.9)}, true), 1);
  const AxisBox all{{0, 0, 0}, {100, 1, 1}};
  EXPECT_EQ(tree.deleteBoxes({&all, 1}), 100);

  // The upper face is exclusive, so 22 stays deleted. The points at 20 and 20.9 were thinned out
  // and must not return either.
  const AxisBox part{{19, 0, 0}, {22, 1, 1}};
  tree.restoreBoxes({&part, 1});
  EXPECT_EQ(sorted(tree.flatten()), (Positions{{19, 0, 0}, {20.5, 0.5, 0.5}, {21, 0, 0}}));
}

TEST(KdTreeLocalMap, CutsASlabOffWhenTheSensorNearsAFace) {
  KdTreeLocalMap map(0.1, 20);
  // Without a seeded map this call must not place the cube around 500, or the later calls would
  // trim at once.
  EXPECT_FALSE(map.trimLocalMap({500, 0, 0}, 0));
  SLAM::LidarCloud world;
  for (const float x : {-21.0F, -19.0F}) world.push_back(at(x, 0, 0));
  map.seedLocalMapFromWorldCloud(world, 0);
  EXPECT_FALSE(map.trimLocalMap({0, 0, 0}, 1));
  // The cube around the origin has its face at 100. A sensor at 79.5 is 20.5 m from it, and at 80
  // exactly the 20 m that trigger the cut.
  EXPECT_FALSE(map.trimLocalMap({79.5, 0, 0}, 2));
  EXPECT_TRUE(map.trimLocalMap({80, 0, 0}, 3));

  std::array<NearPoint, 1> found;
  EXPECT_EQ(map.searchNearest({-21, 0, 0}, {}, found), 0U);
  EXPECT_EQ(map.searchNearest({-19, 0, 0}, {}, found), 1U);
}

}  // namespace
