#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "services/qz_camera/capture/frame_receiver.h"
#include "services/qz_camera/capture/photo_selector.h"
#include "services/qz_camera/capture/stitch_path.h"
#include "services/qz_camera/control/camera_machine.h"
#include "services/qz_camera/storage/mark_store.h"
#include "services/qz_camera/storage/photo_store.h"

namespace qz::camera {

// The way of the pictures: from the media system through pairing to the card and to the SLAM
// service. The main thread owns it; the members marked so may be called from any thread.
class Capture final : public CaptureControl {
 public:
  Capture(const TimeClient& time, Md5Reporter report_md5);
  ~Capture();

  // Starts what runs between projects too. Before it, only the members for any thread may be used.
  [[nodiscard]] bool rk_mpi_init(const UnitIdentity& unit);

  void begin_project(const project_start_info& project) override;
  bool rk_mpi_start() override;
  bool rk_mpi_stop() override;
  void finish_project() override;
  // For any thread once rk_mpi_init has succeeded: until the stores have written all they hold.
  void wait_until_stored() const;

  // For any thread.
  void set_storage(bool store_photos) override { storage_on_ = store_photos; }
  // Factory mode leaves the stitch path out of the captures that start from now on.
  void set_factory_mode(bool on) { factory_mode_ = on; }
  bool factory_mode() const { return factory_mode_; }
  void set_trigger_mode(bool on) { selector_.set_trigger_mode(on); }
  bool trigger_mode() const { return selector_.trigger_mode(); }
  // Both are ignored unless the cameras run and the time is stable.
  void rk_mpi_take_photo();
  void rk_mpi_make_mark();
  // Whether a stream of the camera has given out since the last start.
  bool stream_timed_out(int camera) const { return timed_out_[camera]; }

 private:
  struct PairedStreams;
  using PairHandler = std::function<void(const ImagePair&)>;

  std::unique_ptr<PairedStreams> start_streams(StreamKind kind, PairHandler on_pair);
  void store_selected(const ImagePair& pair);

  const TimeClient& time_;
  const Md5Reporter report_md5_;
  bool hardware_variant_ = false;
  project_color options_;
  int marks_ = 0;
  std::atomic<bool> storage_on_ = true;
  std::atomic<bool> factory_mode_ = false;
  std::atomic<bool> running_ = false;
  std::array<std::atomic<bool>, kCameraCount> timed_out_{};
  PhotoSelector selector_;
  std::array<std::optional<PhotoStore>, kCameraCount> photos_;
  std::array<std::optional<MarkStore>, kCameraCount> mark_photos_;
  std::optional<StitchPath> stitch_path_;
  std::jthread watchdog_;
  std::unique_ptr<PairedStreams> jpeg_streams_;
  std::unique_ptr<PairedStreams> raw_streams_;
};

}  // namespace qz::camera
