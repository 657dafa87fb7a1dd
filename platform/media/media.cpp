#include "platform/media/media.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/media/camera_link.h"

namespace media {
namespace {

struct Input {
  bool enabled = false;
  std::string node;
  bool channel_enabled = false;
};

// A processing group or an encoder.
struct Stage {
  Size size;
  bool enabled = false;
  bool started = false;
  // The input that a group is bound to, or the group that an encoder is bound to.
  std::optional<int> source;
  // Made at the first fetch.
  std::shared_ptr<CameraLink> link;

  bool runs() const { return enabled && started && source; }
};

struct System {
  std::map<int, Input> inputs;
  std::map<int, Stage> groups;
  std::map<int, Stage> encoders;
};

std::mutex system_mutex;
std::optional<System> media_system;

Status require(bool condition) { return condition ? kOk : kWrongState; }

template <typename Change>
Status with_system(Change change) {
  const std::lock_guard lock(system_mutex);
  return media_system ? change(*media_system) : kWrongState;
}

// Applies `change` to one existing input, group or encoder.
template <typename Entry, typename Change>
Status with(std::map<int, Entry> System::*table, int id, Change change) {
  return with_system([&](System& system) {
    const auto entry = (system.*table).find(id);
    return entry == (system.*table).end() ? kWrongState : change(entry->second);
  });
}

template <typename Entry>
Status set(std::map<int, Entry> System::*table, int id, bool Entry::*flag, bool value) {
  return with(table, id, [&](Entry& entry) {
    entry.*flag = value;
    return kOk;
  });
}

using Stages = std::map<int, Stage> System::*;

Status exists(Stages table, int id) {
  return with(table, id, [](Stage&) { return kOk; });
}

Status destroy(Stages table, int id) {
  return with_system([&](System& system) {
    const auto stage = (system.*table).find(id);
    if (stage == (system.*table).end() || stage->second.started || stage->second.source) {
      return kWrongState;
    }
    (system.*table).erase(stage);
    return kOk;
  });
}

Status rebind(const Endpoint& source, const Endpoint& destination, std::optional<int> from,
              std::optional<int> to) {
  const bool to_group = source.module == Module::kVi && destination.module == Module::kVpss;
  const bool to_encoder = source.module == Module::kVpss && destination.module == Module::kVenc;
  if (!to_group && !to_encoder) return kWrongState;
  return with(to_group ? &System::groups : &System::encoders,
              to_group ? destination.device : destination.channel, [&](Stage& stage) {
                if (stage.source != from) return kWrongState;
                stage.source = to;
                stage.link.reset();
                return kOk;
              });
}

// The node at the head of a running chain that ends in this group.
std::optional<std::string> node_behind(const System& system, int group_id) {
  const auto group = system.groups.find(group_id);
  if (group == system.groups.end() || !group->second.runs()) return std::nullopt;
  const auto input = system.inputs.find(*group->second.source);
  if (input == system.inputs.end() || !input->second.channel_enabled) return std::nullopt;
  return input->second.node;
}

Status fetch(Stages table, int id, PictureFormat format, Frame& frame,
             std::chrono::milliseconds timeout) {
  std::shared_ptr<CameraLink> link;
  const Status status = with(table, id, [&](Stage& stage) {
    if (!stage.runs()) return kWrongState;
    const auto node = node_behind(*media_system, table == &System::groups ? id : *stage.source);
    if (!node) return kWrongState;
    if (!stage.link) stage.link = std::make_shared<CameraLink>(*node, format, stage.size);
    link = stage.link;
    return kOk;
  });
  if (status != kOk) return status;
  return link->receive(frame, timeout) ? kOk : kNoFrame;
}

Status release(Stages table, int id, const Frame& frame) {
  return with(table, id, [&](Stage& stage) { return require(stage.link && frame.buffer); });
}

}  // namespace

Status RK_MPI_SYS_Init() {
  const std::lock_guard lock(system_mutex);
  if (!media_system) media_system.emplace();
  return kOk;
}

Status RK_MPI_SYS_Exit() {
  const std::lock_guard lock(system_mutex);
  if (!media_system || !media_system->groups.empty() || !media_system->encoders.empty()) {
    return kWrongState;
  }
  media_system.reset();
  return kOk;
}

Status RK_MPI_SYS_Bind(const Endpoint& source, const Endpoint& destination) {
  return rebind(source, destination, std::nullopt, source.device);
}

Status RK_MPI_SYS_UnBind(const Endpoint& source, const Endpoint& destination) {
  return rebind(source, destination, source.device, std::nullopt);
}

Status RK_MPI_VI_GetDevAttr(int device, ViDevAttr&) {
  return with_system(
      [&](System& system) { return system.inputs.contains(device) ? kOk : kNotConfigured; });
}

Status RK_MPI_VI_SetDevAttr(int device, const ViDevAttr&) {
  return with_system(
      [&](System& system) { return require(system.inputs.try_emplace(device).second); });
}

Status RK_MPI_VI_GetDevIsEnable(int device) {
  return with(&System::inputs, device, [](Input& input) { return require(input.enabled); });
}

Status RK_MPI_VI_EnableDev(int device) {
  return set(&System::inputs, device, &Input::enabled, true);
}

Status RK_MPI_VI_DisableDev(int device) {
  return set(&System::inputs, device, &Input::enabled, false);
}

Status RK_MPI_VI_SetDevBindPipe(int device, const ViPipeBinding& binding) {
  return with(&System::inputs, device,
              [&](Input& input) { return require(input.enabled && binding.first_pipe == device); });
}

Status RK_MPI_VI_SetChnAttr(int pipe, int, const ViChnAttr& attributes) {
  return with(&System::inputs, pipe, [&](Input& input) {
    input.node = attributes.entity_name;
    return kOk;
  });
}

Status RK_MPI_VI_EnableChn(int pipe, int) {
  return with(&System::inputs, pipe, [](Input& input) {
    std::error_code error;
    if (!std::filesystem::exists(input.node, error)) return kNoDevice;
    input.channel_enabled = input.enabled;
    return require(input.enabled);
  });
}

Status RK_MPI_VI_DisableChn(int pipe, int) {
  return set(&System::inputs, pipe, &Input::channel_enabled, false);
}

Status RK_MPI_VPSS_CreateGrp(int group, const VpssGrpAttr&) {
  return with_system(
      [&](System& system) { return require(system.groups.try_emplace(group).second); });
}

Status RK_MPI_VPSS_SetGrpCrop(int group, const Rect&) { return exists(&System::groups, group); }

Status RK_MPI_VPSS_SetGrpRotation(int group, Rotation) { return exists(&System::groups, group); }

Status RK_MPI_VPSS_SetChnAttr(int group, int, const VpssChnAttr& attributes) {
  return with(&System::groups, group, [&](Stage& stage) {
    stage.size = attributes.size;
    return kOk;
  });
}

Status RK_MPI_VPSS_SetVProcDev(int group, int) { return exists(&System::groups, group); }

Status RK_MPI_VPSS_EnableChn(int group, int) {
  return set(&System::groups, group, &Stage::enabled, true);
}

Status RK_MPI_VPSS_StartGrp(int group) {
  return set(&System::groups, group, &Stage::started, true);
}

Status RK_MPI_VPSS_StopGrp(int group) {
  return set(&System::groups, group, &Stage::started, false);
}

Status RK_MPI_VPSS_DisableChn(int group, int) {
  return set(&System::groups, group, &Stage::enabled, false);
}

Status RK_MPI_VPSS_DestroyGrp(int group) { return destroy(&System::groups, group); }

Status RK_MPI_VPSS_GetChnFrame(int group, int, Frame& frame, std::chrono::milliseconds timeout) {
  return fetch(&System::groups, group, PictureFormat::kNv12, frame, timeout);
}

Status RK_MPI_VPSS_ReleaseChnFrame(int group, int, const Frame& frame) {
  return release(&System::groups, group, frame);
}

Status RK_MPI_VENC_CreateChn(int channel, const VencChnAttr& attributes) {
  return with_system([&](System& system) {
    const Stage encoder{.size = attributes.size, .enabled = true};
    return require(system.encoders.try_emplace(channel, encoder).second);
  });
}

Status RK_MPI_VENC_StartRecvFrame(int channel) {
  return set(&System::encoders, channel, &Stage::started, true);
}

Status RK_MPI_VENC_StopRecvFrame(int channel) {
  return set(&System::encoders, channel, &Stage::started, false);
}

Status RK_MPI_VENC_DestroyChn(int channel) { return destroy(&System::encoders, channel); }

Status RK_MPI_VENC_GetStream(int channel, Frame& stream, std::chrono::milliseconds timeout) {
  return fetch(&System::encoders, channel, PictureFormat::kJpeg, stream, timeout);
}

Status RK_MPI_VENC_ReleaseStream(int channel, const Frame& stream) {
  return release(&System::encoders, channel, stream);
}

const std::uint8_t* RK_MPI_MB_Handle2VirAddr(BufferHandle buffer) { return buffer->data(); }

std::size_t RK_MPI_MB_GetLength(BufferHandle buffer) { return buffer->size(); }

}  // namespace media
