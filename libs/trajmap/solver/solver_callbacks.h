/*
 * Bundles the caller's function pointers with their user pointers, and offers wrappers that do
 * nothing when the callback is null.
 */
#pragma once

#include <trajmap/types.h>

namespace SLAM {

// The caller's callbacks, of which any may be null.
struct SolverCallbacks {
  void outputAntPos(const SLAMPoseData& pose) const {
    if (locatOut) locatOut(pose, outputUser);
  }

  void publishStatus(const SystemStatus& status) const {
    if (stateOut) stateOut(status.state, status.combinedCode(), status.sub_progress, outputUser);
  }
  void publishStatus(SlamPhase phase) const { publishStatus(SystemStatus::of(phase)); }

  void reportFinalProgress() const {
    if (progress) progress(100, 0, progressUser);
  }

  // `progress` gets its own user pointer; the other three share `outputUser`, so the two must not
  // be mixed up.
  POSProgressTime progress = nullptr;
  void* progressUser = nullptr;
  LocatOut locatOut = nullptr;
  CloudOut cloudOut = nullptr;
  StateOut stateOut = nullptr;
  void* outputUser = nullptr;
};

}  // namespace SLAM
