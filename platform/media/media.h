// The board's media system, as far as the camera service uses it: video inputs (VI) feed
// processing groups (VPSS), which feed JPEG encoders (VENC) or are read by the program.
//
// This implementation checks that the chains are built and torn down in a valid order, and gets
// finished pictures from the node that the input channel names (camera_link.h). It does not crop,
// rotate or mirror. A port replaces media.cpp with calls into the board's own libraries.
//
// All functions are thread-safe, but only one thread may fetch from a channel.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace media {

using Status = std::uint32_t;
inline constexpr Status kOk = 0;
// A stage that the call needs is missing, or one is still in use.
inline constexpr Status kWrongState = 0xa0008009;
inline constexpr Status kNoDevice = 0xa0088005;
inline constexpr Status kNotConfigured = 0xa0088007;
inline constexpr Status kNoFrame = 0xa004800e;

enum class Module { kVenc = 4, kVpss = 6, kVi = 8 };
enum class PixelFormat { kYuv420SemiPlanar = 0 };
enum class Rotation { kNone = 0, kQuarterTurn = 1 };
enum class CaptureType { kVideo = 1 };
enum class MemoryType { kDmaBuffer = 4 };
enum class Codec { kJpeg };

struct Size {
  int width = 0;
  int height = 0;
};

struct Rect {
  int x = 0;
  int y = 0;
  Size size;
};

// The default passes every frame on.
struct FrameRate {
  int source = -1;
  int destination = -1;
};

struct Endpoint {
  Module module;
  int device = 0;
  int channel = 0;
};

// Every attribute of an input device is left to the platform.
struct ViDevAttr {};

struct ViPipeBinding {
  int count = 0;
  int first_pipe = 0;
};

struct ViChnAttr {
  Size size;
  PixelFormat pixel_format = PixelFormat::kYuv420SemiPlanar;
  FrameRate frame_rate;
  int buffer_count = 0;
  CaptureType capture_type = CaptureType::kVideo;
  MemoryType memory_type = MemoryType::kDmaBuffer;
  std::string entity_name;
};

struct VpssGrpAttr {
  Size max_size;
  PixelFormat pixel_format = PixelFormat::kYuv420SemiPlanar;
  FrameRate frame_rate;
};

struct VpssChnAttr {
  Size size;
  PixelFormat pixel_format = PixelFormat::kYuv420SemiPlanar;
  FrameRate frame_rate;
  bool mirror = false;
  // How many frames wait for the program to fetch them; 0 when it fetches none.
  int depth = 0;
  int buffer_count = 0;
};

struct VencChnAttr {
  Codec codec = Codec::kJpeg;
  PixelFormat pixel_format = PixelFormat::kYuv420SemiPlanar;
  Size size;
  Size stride;
  std::size_t stream_buffer_bytes = 0;
  int stream_buffer_count = 0;
  int rate_control = 0;
  int group_of_pictures = 0;
};

using BufferHandle = const std::vector<std::uint8_t>*;

// A JPEG picture or a raw frame. The buffer is the caller's to read until it releases the frame.
struct Frame {
  BufferHandle buffer = nullptr;
  // When the picture was taken, on CLOCK_MONOTONIC_RAW.
  std::chrono::microseconds presentation_time{};
};

Status RK_MPI_SYS_Init();
Status RK_MPI_SYS_Exit();
Status RK_MPI_SYS_Bind(const Endpoint& source, const Endpoint& destination);
Status RK_MPI_SYS_UnBind(const Endpoint& source, const Endpoint& destination);

// kNotConfigured until the attributes have been set.
Status RK_MPI_VI_GetDevAttr(int device, ViDevAttr& attributes);
Status RK_MPI_VI_SetDevAttr(int device, const ViDevAttr& attributes);
// kOk when it is enabled.
Status RK_MPI_VI_GetDevIsEnable(int device);
Status RK_MPI_VI_EnableDev(int device);
Status RK_MPI_VI_DisableDev(int device);
Status RK_MPI_VI_SetDevBindPipe(int device, const ViPipeBinding& binding);
Status RK_MPI_VI_SetChnAttr(int pipe, int channel, const ViChnAttr& attributes);
Status RK_MPI_VI_EnableChn(int pipe, int channel);
Status RK_MPI_VI_DisableChn(int pipe, int channel);

// A group has the one channel 0.
Status RK_MPI_VPSS_CreateGrp(int group, const VpssGrpAttr& attributes);
Status RK_MPI_VPSS_SetGrpCrop(int group, const Rect& crop);
Status RK_MPI_VPSS_SetGrpRotation(int group, Rotation rotation);
Status RK_MPI_VPSS_SetChnAttr(int group, int channel, const VpssChnAttr& attributes);
Status RK_MPI_VPSS_SetVProcDev(int group, int processing_device);
Status RK_MPI_VPSS_EnableChn(int group, int channel);
Status RK_MPI_VPSS_StartGrp(int group);
Status RK_MPI_VPSS_StopGrp(int group);
Status RK_MPI_VPSS_DisableChn(int group, int channel);
Status RK_MPI_VPSS_DestroyGrp(int group);
// kNoFrame when none is complete within the timeout.
Status RK_MPI_VPSS_GetChnFrame(int group, int channel, Frame& frame,
                               std::chrono::milliseconds timeout);
Status RK_MPI_VPSS_ReleaseChnFrame(int group, int channel, const Frame& frame);

Status RK_MPI_VENC_CreateChn(int channel, const VencChnAttr& attributes);
Status RK_MPI_VENC_StartRecvFrame(int channel);
Status RK_MPI_VENC_StopRecvFrame(int channel);
Status RK_MPI_VENC_DestroyChn(int channel);
// kNoFrame when none is complete within the timeout.
Status RK_MPI_VENC_GetStream(int channel, Frame& stream, std::chrono::milliseconds timeout);
Status RK_MPI_VENC_ReleaseStream(int channel, const Frame& stream);

const std::uint8_t* RK_MPI_MB_Handle2VirAddr(BufferHandle buffer);
std::size_t RK_MPI_MB_GetLength(BufferHandle buffer);

}  // namespace media
