/*
 * Turns the decoder's latest ratio into a dirty flag, and logs a change of state only when a valid
 * reading flips it.
 */
#include "services/qz_slam/solver/dirt_monitor.h"

#include "framework/log/log.h"

namespace qz::laser {
namespace {

constexpr double kHighestCleanRatio = 0.2;

}  // namespace

void DirtMonitor::update(double ratio) {
  // Written as a negation so that NaN, which fails both comparisons, lands here too.
  if (!(ratio >= 0 && ratio <= 1)) {
    dirty_ = false;
    QZ_LOG_WARN("[DIRT] GetDirtRatio invalid: %.6f", ratio);
    QZ_LOG_INFO("[DIRT] skip dirt detection in last %ds: GetDirtRatio unavailable", kPeriodSeconds);
    return;
  }
  const bool dirty = ratio > kHighestCleanRatio;
  QZ_LOG_INFO("[DIRT] ratio=%.6f source=sdk state=%s", ratio, dirty ? "dirty" : "clean");
  if (dirty_.exchange(dirty) == dirty) return;
  if (dirty) {
    QZ_LOG_WARN("[DIRT] lidar dirty detected");
  } else {
    QZ_LOG_INFO("[DIRT] lidar dirty cleared");
  }
}

}  // namespace qz::laser
