/*
 * Counts frame pairs to choose photos, or waits for requests in trigger mode; marks come on
 * request in both modes.
 */
#include "services/qz_camera/capture/photo_selector.h"

namespace qz::camera {
namespace {

constexpr int kPairsPerPhoto = 10;
constexpr int kPairsPerDensePhoto = 3;
constexpr int kPairsPerDensePhotoOnVariant = 5;

}  // namespace

void PhotoSelector::restart(project_color options, bool hardware_variant) {
  const int dense = hardware_variant ? kPairsPerDensePhotoOnVariant : kPairsPerDensePhoto;
  pairs_per_photo_ = options.Prj3dgs() ? dense : kPairsPerPhoto;
  pairs_ = 0;
  photo_requested_ = false;
  mark_requested_ = false;
}

PhotoSelector::Choice PhotoSelector::select() {
  // The exchange takes a request exactly once; several made between two pairs give one mark.
  Choice choice{.mark = mark_requested_.exchange(false)};
  if (trigger_mode_) {
    choice.photo = photo_requested_.exchange(false);
  } else {
    // With 10 pairs per photo, the 10th, 20th and so on are chosen.
    pairs_ = (pairs_ + 1) % pairs_per_photo_;
    choice.photo = pairs_ == 0;
  }
  return choice;
}

}  // namespace qz::camera
