#include <gtest/gtest.h>
#include <omp.h>

#include "libs/trajmap/odometry/tests/scene_run.h"
TEST(X, Probe) {
  omp_set_num_threads(1);
  int P = atoi(getenv("P"));
  auto place = P == 0 ? sim::room() : P == 1 ? sim::building() : sim::yard();
  for (int v : {0, 1, 2, 3}) {
    SLAM::LaserOdometryParams p;
    if (v == 2) {
      p.initial_x = p.initial_y = p.initial_z = 0.05;
    }
    test::SceneRun run(sim::Scene(place, {.seed = v == 1 ? 2u : 1u,
                                          .gait = {.speed = 1, .laps = 4},
                                          .rings = v == 3 ? 128 : 64}),
                       p);
    run.start();
    printf("@ P%d v%d", P, v);
    std::cout.setstate(std::ios::failbit);
    for (int n : {20, 20, 20, 40, 170, 170, 180}) {
      auto e = run.track(n);
      printf(" | %.3f %.2f", e.position_rms_m, e.attitude_max_deg);
    }
    puts("");
  }
}
