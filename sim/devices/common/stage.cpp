/*
 * Builds the scene from world.json once, when a Stage is made. A place other than "room" or "yard"
 * gives the building.
 */
#include "sim/devices/common/stage.h"

namespace sim {
namespace {

Scene chosen_scene() {
  constexpr double kRtkNoise = 0.005;
  Switches world("world");
  SceneSettings settings{.still_seconds = 0};
  settings.gait.laps = world.number("laps", 1);
  settings.noise.gnss = world.number("gnss_noise", kRtkNoise);
  const std::string place = world.text("place");
  return Scene(place == "room" ? room() : place == "yard" ? yard() : building(), settings);
}

}  // namespace

Stage::Stage() : scene_(chosen_scene()) {}

}  // namespace sim
