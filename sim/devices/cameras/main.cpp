// The two fisheye cameras. Each takes a picture at every tenth of a UTC second.
//
// Switches: skew (the seconds by which camera 2 is late), every (only each n-th picture is taken),
// stall1 and stall2 (no pictures), fail1 and fail2 (the camera is gone, also from its I2C bus).
#include <cmath>
#include <opencv2/core/utility.hpp>
#include <optional>
#include <thread>

#include "sim/devices/cameras/camera_node.h"
#include "sim/devices/cameras/picture.h"
#include "sim/devices/common/local_clock.h"
#include "sim/devices/common/stage.h"

namespace {

constexpr const char* kNodes[] = {"/dev/video22", "/dev/video31"};
// A camera that has fallen further behind leaves pictures out.
constexpr double kLongestDelay = 3;

class Camera {
 public:
  Camera(int index, sim::Stage& stage, sim::Switches& switches)
      : index_(index), stage_(stage), switches_(switches), picture_(index) {
    update_node();
  }

  [[noreturn]] void run() {
    for (auto frame = std::llround(sim::utc_now() / sim::kFramePeriod);; ++frame) {
      const double skew = index_ == 1 ? switches_.number("skew") : 0;
      const double time = static_cast<double>(frame) * sim::kFramePeriod + skew;
      sim::sleep_until_utc(time);
      update_node();
      const bool due = frame % std::max(1LL, std::llround(switches_.number("every"))) == 0;
      if (node_ && due && !flag("stall") && sim::utc_now() - time < kLongestDelay) expose(time);
    }
  }

 private:
  bool flag(const std::string& name) { return switches_.flag(name + std::to_string(index_ + 1)); }

  void update_node() {
    if (flag("fail")) {
      node_.reset();
    } else if (!node_) {
      node_.emplace(kNodes[index_]);
    }
  }

  void expose(double time) {
    const sim::Scene scene = stage_.scene();
    node_->send(duration_cast<std::chrono::microseconds>(clock_.at(time)),
                [&](auto format) -> const qz::Bytes& { return picture_.at(scene, time, format); });
  }

  const int index_;
  sim::Stage& stage_;
  sim::Switches& switches_;
  sim::LocalClock clock_;
  sim::Picture picture_;
  std::optional<sim::CameraNode> node_;
};

}  // namespace

// The image codecs register GDAL's drivers on first use, and GDAL takes two of its own locks in
// both orders while it does. That is inside GDAL and on one thread; the thread sanitizer would
// report it in every run.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "deadlock:libgdal.so\n";
}

int main() {
  cv::setNumThreads(0);
  sim::Switches switches("cameras");
  sim::Stage stage;
  Camera first(0, stage, switches);
  Camera second(1, stage, switches);
  sim::report("cameras");
  const std::jthread thread(&Camera::run, &second);
  first.run();
}
