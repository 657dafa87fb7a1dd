/*
 * Builds and tears down the media pipeline of both cameras. The sensor input feeds a processing
 * group that crops, turns and, for one camera, mirrors the picture, and that group feeds a JPEG
 * encoder; a second group on the same input can give small raw frames. A stage is built for both
 * cameras before the next begins, as each binds to the one before, and teardown runs the opposite
 * way. The steps report success as a bool, so the && chains stop at the first failure.
 */
#include "services/qz_camera/capture/media_chain.h"

#include <functional>

#include "framework/log/log.h"
#include "platform/media/media.h"

namespace qz::camera {
namespace {

using namespace media;

constexpr const char* rk_mpi_name_table[kCameraCount] = {"/dev/video22", "/dev/video31"};
constexpr int kMirroredCamera = 1;

constexpr Size kSensorSize{4000, 3000};
constexpr int kCaptureBuffers = 3;
constexpr Size kLargestGroupSize{4096, 4096};
constexpr Size kPhotoSize{3000, 3000};
// Cuts columns 512 to 3511 and all 3000 rows out of the 4000 x 3000 sensor picture, so the square
// result fills a photo without scaling.
constexpr Rect kImageCircle{.x = 512, .y = 0, .size = kPhotoSize};
constexpr int kProcessingDevice = 1;
constexpr VpssChnAttr kPhotoChannel{.size = kPhotoSize};
// Nothing is bound to this channel's output: the raw receiver fetches its frames itself, while the
// photo channel feeds the encoder.
constexpr VpssChnAttr kStitchChannel{.size = {1008, 1008}, .depth = 8, .buffer_count = 10};
constexpr VencChnAttr kEncoder{.size = kPhotoSize,
                               .stride = kPhotoSize,
                               .stream_buffer_bytes = 13'500'000,
                               .stream_buffer_count = 5,
                               .rate_control = 1,
                               .group_of_pictures = 60};

constexpr Endpoint input_of(int camera) { return {Module::kVi, camera, camera}; }
constexpr Endpoint group_of(int group) { return {Module::kVpss, group, 0}; }
constexpr Endpoint encoder_of(int camera) { return {Module::kVenc, camera, camera}; }

bool succeeded(const char* operation, int id, Status status) {
  if (status != kOk) QZ_LOG_ERROR("%s%d failed: ret = 0x%X", operation, id, status);
  return status == kOk;
}

// Calls an operation whose first argument is its device, group or channel.
#define MPI(operation, id, ...) succeeded(#operation, id, operation(id __VA_OPT__(, ) __VA_ARGS__))

bool bind(const Endpoint& source, const Endpoint& destination) {
  return succeeded("RK_MPI_SYS_Bind", destination.device, RK_MPI_SYS_Bind(source, destination));
}

bool unbind(const Endpoint& source, const Endpoint& destination) {
  return succeeded("RK_MPI_SYS_UnBind", destination.device, RK_MPI_SYS_UnBind(source, destination));
}

// A device that is already configured or enabled is left as it is; the channel is set and enabled
// each time.
bool rk_mpi_vi_init(int camera) {
  ViDevAttr attributes;
  const ViChnAttr channel{.size = kSensorSize,
                          .buffer_count = kCaptureBuffers,
                          .entity_name = rk_mpi_name_table[camera]};
  const bool configured = RK_MPI_VI_GetDevAttr(camera, attributes) != kNotConfigured ||
                          MPI(RK_MPI_VI_SetDevAttr, camera, attributes);
  const bool enabled =
      configured && (RK_MPI_VI_GetDevIsEnable(camera) == kOk ||
                     (MPI(RK_MPI_VI_EnableDev, camera) &&
                      MPI(RK_MPI_VI_SetDevBindPipe, camera, ViPipeBinding{camera, camera})));
  return enabled && MPI(RK_MPI_VI_SetChnAttr, camera, camera, channel) &&
         MPI(RK_MPI_VI_EnableChn, camera, camera);
}

bool rk_mpi_vi_deinit(int camera) {
  return MPI(RK_MPI_VI_DisableChn, camera, camera) && MPI(RK_MPI_VI_DisableDev, camera);
}

// `channel` is a copy, so setting the mirror flag leaves the shared constants alone. The bind
// comes last, so the input feeds the group only once its channel is enabled and the group started.
bool create_group(int group, int camera, VpssChnAttr channel) {
  channel.mirror = camera == kMirroredCamera;
  return MPI(RK_MPI_VPSS_CreateGrp, group, VpssGrpAttr{kLargestGroupSize}) &&
         MPI(RK_MPI_VPSS_SetGrpCrop, group, kImageCircle) &&
         MPI(RK_MPI_VPSS_SetGrpRotation, group, Rotation::kQuarterTurn) &&
         MPI(RK_MPI_VPSS_SetChnAttr, group, 0, channel) &&
         MPI(RK_MPI_VPSS_SetVProcDev, group, kProcessingDevice) &&
         MPI(RK_MPI_VPSS_EnableChn, group, 0) && MPI(RK_MPI_VPSS_StartGrp, group) &&
         bind(input_of(camera), group_of(group));
}

// Undoes create_group backwards: the unbind cuts off the input before the group stops.
bool destroy_group(int group, int camera) {
  return unbind(input_of(camera), group_of(group)) && MPI(RK_MPI_VPSS_StopGrp, group) &&
         MPI(RK_MPI_VPSS_DisableChn, group, 0) && MPI(RK_MPI_VPSS_DestroyGrp, group);
}

// The photo group has the camera's own number and the stitch group one beyond the cameras: with
// two cameras, 0 and 1 against 2 and 3.
bool rk_mpi_vpss_init(bool with_stitch_path, int camera) {
  return create_group(camera, camera, kPhotoChannel) &&
         (!with_stitch_path || create_group(stitch_group(camera), camera, kStitchChannel));
}

bool rk_mpi_vpss_deinit(bool with_stitch_path, int camera) {
  return destroy_group(camera, camera) &&
         (!with_stitch_path || destroy_group(stitch_group(camera), camera));
}

// The encoder starts to receive before the bind, so no frame arrives at a channel that is not
// ready.
bool rk_mpi_venc_init(int camera) {
  return MPI(RK_MPI_VENC_CreateChn, camera, kEncoder) && MPI(RK_MPI_VENC_StartRecvFrame, camera) &&
         bind(group_of(camera), encoder_of(camera));
}

bool rk_mpi_venc_deinit(int camera) {
  return unbind(group_of(camera), encoder_of(camera)) && MPI(RK_MPI_VENC_StopRecvFrame, camera) &&
         MPI(RK_MPI_VENC_DestroyChn, camera);
}

struct Phase {
  const char* name;
  std::array<int, kCameraCount> order;

  bool run(const char* stage, const std::function<bool(int)>& step) const {
    for (const int camera : order) {
      if (!step(camera)) {
        QZ_LOG_ERROR("rk mpi %s%d %s failed", stage, camera, name);
        return false;
      }
      QZ_LOG_INFO("rk mpi %s%d %s success", stage, camera, name);
    }
    return true;
  }
};

// Camera 1 comes up first and goes down last.
constexpr Phase kInit{"init", {1, 0}};
constexpr Phase kDeinit{"deinit", {0, 1}};

bool system_step(const char* name, Status status) {
  if (status == kOk) {
    QZ_LOG_INFO("rk mpi sys %s success", name);
  } else {
    QZ_LOG_ERROR("rk mpi sys %s failed: ret = 0x%X", name, status);
  }
  return status == kOk;
}

}  // namespace

bool build_media_chains(bool with_stitch_path) {
  return system_step("init", RK_MPI_SYS_Init()) && kInit.run("vi", rk_mpi_vi_init) &&
         kInit.run("vpss", std::bind_front(rk_mpi_vpss_init, with_stitch_path)) &&
         kInit.run("venc", rk_mpi_venc_init);
}

// `with_stitch_path` must be the value the chains were built with: a wrong true asks for the
// teardown of groups that do not exist, a wrong false leaves groups bound to inputs that are being
// disabled.
bool destroy_media_chains(bool with_stitch_path) {
  return kDeinit.run("venc", rk_mpi_venc_deinit) &&
         kDeinit.run("vpss", std::bind_front(rk_mpi_vpss_deinit, with_stitch_path)) &&
         kDeinit.run("vi", rk_mpi_vi_deinit) && system_step("exit", RK_MPI_SYS_Exit());
}

}  // namespace qz::camera
