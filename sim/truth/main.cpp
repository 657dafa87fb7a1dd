// Answers questions about the scene that the simulated devices show (see Stage). It reads rows of
// native doubles and writes a row for each:
//
//   sim_truth scene     nothing  ->  start, end, and the origin's latitude, longitude and height
//   sim_truth pose      time     ->  the body's x, y, z, and its quaternion x, y, z, w
//   sim_truth surface   x, y, z  ->  the distance to the nearest surface, and its red, green, blue

#include <array>
#include <cstdio>
#include <string_view>

#include "sim/devices/common/stage.h"

namespace {

bool read_row(double* values, std::size_t count) {
  return std::fread(values, sizeof(double), count, stdin) == count;
}

void write_row(std::initializer_list<double> values) {
  std::fwrite(values.begin(), sizeof(double), values.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view question = argc == 2 ? argv[1] : "";
  const sim::Scene scene = sim::Stage().scene();
  if (question == "scene") {
    const sim::Geodetic& origin = scene.settings().origin;
    write_row(
        {scene.start_time(), scene.end_time(), origin.latitude, origin.longitude, origin.height});
  } else if (question == "pose") {
    for (double time; read_row(&time, 1);) {
      const Eigen::Isometry3d pose = scene.pose(time);
      const Eigen::Vector3d at = pose.translation();
      const Eigen::Quaterniond turn(pose.linear());
      write_row({at.x(), at.y(), at.z(), turn.x(), turn.y(), turn.z(), turn.w()});
    }
  } else if (question == "surface") {
    for (Eigen::Vector3d point; read_row(point.data(), 3);) {
      const auto [range, color] = scene.world().nearest(point);
      write_row({range, 1.0 * color.red, 1.0 * color.green, 1.0 * color.blue});
    }
  } else {
    std::fputs("usage: sim_truth scene|pose|surface\n", stderr);
    return 2;
  }
}
