/*
 * Connects a packet source to a FrameAssembler on a background thread. Start loads the
 * corrections, opens the source and launches run, which decodes captured frames and feeds the
 * assembler until the input ends or Stop asks it to. The thread owns its source and works with
 * copies of the callback and options, so new parameters take effect at the next Start.
 */
#include "platform/lidar_decoder/lidar_decoder.h"

#include "framework/log/log.h"
#include "framework/util/files.h"
#include "framework/util/text.h"
#include "framework/util/thread.h"
#include "platform/lidar_command/command_connection.h"
#include "platform/lidar_decoder/packet_source.h"

namespace hld {
namespace {

std::optional<Corrections> fetch_angles(const Params& params) {
  auto lidar = qz::lidar::CommandConnection::open(params.interface, params.lidar_address,
                                                  params.command_port);
  const auto answer = lidar ? lidar->query(qz::lidar::Command::kGetAngleCorrection) : std::nullopt;
  return answer ? parse_angle_correction(qz::chars_of(*answer)) : std::nullopt;
}

std::optional<Corrections> load_corrections(const Params& params) {
  auto corrections =
      parse_angle_correction(qz::read_file(params.angle_correction_path).value_or(""));
  // A replay has no lidar to ask, so there the file itself must be valid.
  if (!corrections && params.source == InputSource::kNetwork && params.fetch_missing_angles) {
    corrections = fetch_angles(params);
  }
  if (!corrections) {
    QZ_LOG_ERROR("no valid angle correction in %s", params.angle_correction_path.c_str());
    return std::nullopt;
  }
  const std::optional<std::string> delays = qz::read_file(params.firetime_correction_path);
  // Refused delays leave the angles as they are and the delays at 0, so decoding can go on.
  if (delays && !parse_firetime_correction(*delays, *corrections)) {
    QZ_LOG_WARN("%s does not fit the lidar and is ignored",
                params.firetime_correction_path.c_str());
  }
  return corrections;
}

std::optional<PacketSource> open_source(const Params& params) {
  const bool live = params.source == InputSource::kNetwork;
  std::string filter = qz::format("udp dst port %u", params.data_port);
  if (live && params.only_from_lidar_address) filter += " and src host " + params.lidar_address;
  const std::string& name = live ? params.interface : params.pcap_path;
  auto source = live ? PacketSource::open_live(name) : PacketSource::open_file(name);
  // A source whose filter failed is closed on return, not used unfiltered.
  if (source && source->set_filter(filter) == PacketSource::FilterResult::kOk) return source;
  QZ_LOG_ERROR("cannot read lidar packets from %s", name.c_str());
  return std::nullopt;
}

}  // namespace

bool HesaiLidarDecoder::Start() {
  if (running_) return true;
  // A replay that ended by itself leaves a finished thread, which is joined before assembler_ is
  // replaced.
  Stop();
  const std::optional<Corrections> corrections = load_corrections(params_);
  std::optional<PacketSource> source = corrections ? open_source(params_) : std::nullopt;
  if (!source) return false;
  assembler_ = std::make_unique<FrameAssembler>(
      *corrections, [callback = callback_, first = params_.frames_to_skip](const Frame& frame) {
        if (callback && frame.number >= first) callback(frame);
      });
  // Both flags are set before the thread starts, or a short file could end first and have its
  // results overwritten.
  play_ended_ = false;
  running_ = true;
  thread_ = std::jthread([this, source = std::move(*source),
                          strict = params_.require_synchronisation](std::stop_token stop) mutable {
    qz::set_thread_name("lidar_decoder");
    run(source, strict, stop);
  });
  return true;
}

// Assigning an empty jthread requests a stop and joins the old thread, so no callback runs
// afterwards. The callback itself must not call this, as it runs on that thread.
void HesaiLidarDecoder::Stop() { thread_ = {}; }

double HesaiLidarDecoder::GetDirtRatio() const {
  return assembler_ ? assembler_->dirt_ratio() : std::numeric_limits<double>::quiet_NaN();
}

void HesaiLidarDecoder::run(PacketSource& source, bool require_synchronisation,
                            const std::stop_token& stop) {
  const PacketSource::Handler decode = [&](const CapturedPacket& captured) {
    const std::optional<qz::ByteView> payload = udp_payload(captured.frame);
    const std::optional<DataPacket> packet = payload ? decode_packet(*payload) : std::nullopt;
    if (packet && (packet->synchronised || !require_synchronisation)) assembler_->add(*packet);
  };
  while (!stop.stop_requested() && source.dispatch(decode)) {
  }
  if (!stop.stop_requested()) {
    // Delivers the last revolution, which no later packet will close. The flag follows, so whoever
    // sees it set knows that the delivery is over.
    assembler_->flush();
    play_ended_ = true;
  }
  running_ = false;
}

}  // namespace hld
