#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>

#include "framework/recording/append_file.h"
#include "framework/recording/side_file.h"
#include "framework/util/job_queue.h"
#include "platform/lidar_decoder/packet_source.h"

namespace qz::laser {

// Writes packets to PCAP files on its own thread. The calls never wait for the card: close to a
// minute of packets can be held, and beyond that the newest are lost. Thread-safe.
class PcapRecorder {
 public:
  explicit PcapRecorder(Md5Reporter report_md5);

  void begin(const std::filesystem::path& project, const std::filesystem::path& file_in_project);
  // Ignored outside begin() and end().
  void add(const hld::CapturedPacket& packet);
  // Everything added so far is written; then the file is synced and its digest reported.
  void end();

  // Whether a write has ever taken 15 s.
  bool write_timed_out() const { return write_timed_out_; }

  void wait_until_idle() const { jobs_.wait_until_idle(); }

 private:
  void post_batch();

  // On the recorder's thread.
  void open_file(const std::filesystem::path& path);
  bool write(ByteView bytes);
  void close_file(const std::filesystem::path& file_in_project);

  const Md5Reporter report_md5_;

  std::mutex mutex_;
  std::optional<std::filesystem::path> file_in_project_;
  Bytes batch_;
  int packets_in_batch_ = 0;
  int packets_lost_ = 0;

  std::atomic<int> batches_waiting_ = 0;
  std::atomic<bool> write_timed_out_ = false;
  std::optional<AppendFile> file_;
  md5_context digest_;
  JobQueue jobs_;
};

}  // namespace qz::laser
