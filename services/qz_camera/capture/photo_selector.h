#pragma once

#include <atomic>

#include "messages/project.h"

namespace qz::camera {

// Decides which pairs of frames become photos and marks. The pairing thread calls select(); the
// requests may come from any thread.
class PhotoSelector {
 public:
  struct Choice {
    bool photo = false;
    bool mark = false;
  };

  // Before the pairing thread starts. Forgets open requests.
  void restart(project_color options, bool hardware_variant);

  Choice select();

  // In trigger mode photos are taken on request only, else at a fixed interval.
  void set_trigger_mode(bool on) { trigger_mode_ = on; }
  bool trigger_mode() const { return trigger_mode_; }

  void request_photo() { photo_requested_ = true; }
  void request_mark() { mark_requested_ = true; }

 private:
  int pairs_per_photo_ = 1;
  int pairs_ = 0;
  std::atomic<bool> trigger_mode_ = false;
  std::atomic<bool> photo_requested_ = false;
  std::atomic<bool> mark_requested_ = false;
};

}  // namespace qz::camera
