/*
 * Wraps the decoder for tools that want to keep frames. start translates LidarDriverParam into the
 * decoder's own parameters each time, so a failed start can be repeated once the files exist. The
 * decoder then calls onSdkFrame on its thread, which hands the frame first to the callback and
 * then to the sink.
 */
#include "platform/lidar_decoder/lidar_pcap_parser.h"

#include <cstdio>
#include <filesystem>

#include "platform/lidar_decoder/lidar_decoder.h"

namespace hesaiIO {
namespace {

hld::Params decoder_params(const LidarDriverParam& param) {
  hld::Params params{.require_synchronisation = param.require_synchronisation};
  std::filesystem::path folder;
  if (param.replay) {
    params.source = hld::InputSource::kPcapFile;
    params.pcap_path = param.pcap_path;
    params.frames_to_skip = param.frames_to_skip;
    folder = param.correction_folder;
  } else {
    params.lidar_address = param.lidar_address;
    params.only_from_lidar_address = param.only_from_lidar_address;
    params.fetch_missing_angles = param.fetch_missing_angles;
    params.data_port = param.data_port;
    params.command_port = param.command_port;
  }
  // An absolute path on the right replaces the folder. In live mode the folder is empty, so
  // relative paths start at the working directory.
  params.angle_correction_path = folder / param.angle_correction_path;
  if (param.use_firetime_correction) {
    params.firetime_correction_path = folder / param.firetime_correction_path;
  }
  return params;
}

}  // namespace

struct LidarPcapParser::Impl {
  void onSdkFrame(const hld::Frame& decoded) const {
    // The decoder reuses its frame, so the sink needs a copy of its own.
    auto frame = std::make_shared<LidarFrame>(decoded);
    if (callback) callback(*frame);
    // Comes last, as the move gives the frame away.
    if (sink) sink(std::move(frame));
  }

  LidarDriverParam param;
  bool running = false;
  std::function<void(const LidarFrame&)> callback;
  std::function<void(std::shared_ptr<LidarFrame>)> sink;
  // Last, so that its thread ends before the receivers go.
  hld::HesaiLidarDecoder decoder;
};

LidarPcapParser::LidarPcapParser(const LidarDriverParam& param) : impl_(std::make_unique<Impl>()) {
  impl_->param = param;
}

// Defined here, where Impl is complete, because unique_ptr has to delete it.
LidarPcapParser::~LidarPcapParser() = default;

void LidarPcapParser::setFrameCallback(std::function<void(const LidarFrame&)> callback) {
  impl_->callback = std::move(callback);
}

void LidarPcapParser::setFrameSink(std::function<void(std::shared_ptr<LidarFrame>)> sink) {
  impl_->sink = std::move(sink);
}

bool LidarPcapParser::start() {
  // Still true after a replay has ended, so playing again needs stop() first.
  if (impl_->running) return true;
  impl_->decoder.SetParams(decoder_params(impl_->param));
  impl_->decoder.SetFrameCallback(std::bind_front(&Impl::onSdkFrame, impl_.get()));
  impl_->running = impl_->decoder.Start();
  if (!impl_->running) std::puts("Decoder startup failed!");
  return impl_->running;
}

void LidarPcapParser::stop() {
  impl_->decoder.Stop();
  impl_->running = false;
}

bool LidarPcapParser::isRunning() const { return impl_->decoder.IsRunning(); }

bool LidarPcapParser::IsPlayEnded() const { return impl_->decoder.IsPlayEnded(); }

}  // namespace hesaiIO
