#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/lidar_command/command_frame.h"
#include "platform/lidar_decoder/frame_assembler.h"

namespace hld {

class PacketSource;

enum class InputSource { kNetwork = 1, kPcapFile = 2 };

struct Params {
  InputSource source = InputSource::kNetwork;

  std::string interface = qz::lidar::kInterface;
  std::string lidar_address = qz::lidar::kWorkingAddress;
  std::uint16_t command_port = qz::lidar::kCommandPort;
  std::uint16_t data_port = qz::lidar::kDataPort;
  bool only_from_lidar_address = true;
  // Asks the lidar for its angles when their file cannot be used.
  bool fetch_missing_angles = true;

  std::string pcap_path;
  // How many frames at the start of the input are not delivered.
  std::uint32_t frames_to_skip = 0;

  std::string angle_correction_path;
  // Optional: without it all channels fire at the packet's time.
  std::string firetime_correction_path;
  // Drops packets whose times are not UTC.
  bool require_synchronisation = true;
};

// Receives or replays the lidar's packets (docs/lidar.md) and delivers each whole revolution to a
// callback on its own thread, between Start and Stop only. A file is replayed as fast as the
// callback allows. The three queries may be called from any thread, but not during Start.
class HesaiLidarDecoder {
 public:
  void SetParams(const Params& params) { params_ = params; }
  void SetFrameCallback(FrameCallback callback) { callback_ = std::move(callback); }

  // False (logged) when the input or the angle correction is not to be had.
  bool Start();
  void Stop();

  bool IsRunning() const { return running_; }
  bool IsPlayEnded() const { return play_ended_; }
  // From 0 to 1; not a number before the first frame.
  double GetDirtRatio() const;

 private:
  void run(PacketSource& source, bool require_synchronisation, const std::stop_token& stop);

  Params params_;
  FrameCallback callback_;
  std::unique_ptr<FrameAssembler> assembler_;
  std::atomic<bool> running_ = false;
  std::atomic<bool> play_ended_ = false;
  std::jthread thread_;
};

}  // namespace hld
